#pragma once

#include "desktop.h"

class QWidget;

// A file dialog that keeps its settings and the file last confirmed in it,
// as SaveDialog1 and OpenDialog1 do. It opens in the folder of that file,
// and before any in the user's home, not in the working directory (the
// source tree, when started from a build).
class FileDialog
{
public:
    enum class Mode { Open, Save };

    FileDialog(Mode mode, const QString &filter, const QString &defaultSuffix = {},
               const QString &fileName = {});

    // Shows the dialog; true when the user confirmed a file, now in fileName().
    bool execute(QWidget *parent);
    QString fileName() const { return m_settings.fileName; }
    const Desktop::FileDialogSettings &settings() const { return m_settings; }

private:
    Mode m_mode;
    Desktop::FileDialogSettings m_settings;
};
