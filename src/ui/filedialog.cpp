/*
 * Runs the open or save dialog of the installed Desktop and keeps each confirmed path as the
 * starting point of the next run.
 */
#include "filedialog.h"

#include <QDir>
#include <QFileInfo>

FileDialog::FileDialog(Mode mode, const QString &filter, const QString &defaultSuffix,
                       const QString &fileName)
    : m_mode(mode)
    , m_settings { filter, defaultSuffix, fileName, QDir::homePath() }
{ }

bool FileDialog::execute(QWidget *parent)
{
    Desktop &desktop = Desktop::instance();
    const QString chosen = m_mode == Mode::Save ? desktop.saveFileName(parent, m_settings)
                                                : desktop.openFileName(parent, m_settings);
    // Cancelling leaves the settings alone, so fileName() still gives the earlier choice.
    if (chosen.isEmpty())
        return false;
    m_settings.fileName = chosen;
    m_settings.directory = QFileInfo(chosen).absolutePath();
    return true;
}
