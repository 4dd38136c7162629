#include "filedialog.h"

FileDialog::FileDialog(Mode mode, const QString &filter, const QString &defaultSuffix,
                       const QString &fileName)
    : m_mode(mode)
    , m_settings { filter, defaultSuffix, fileName }
{ }

bool FileDialog::execute(QWidget *parent)
{
    Desktop &desktop = Desktop::instance();
    const QString chosen = m_mode == Mode::Save ? desktop.saveFileName(parent, m_settings)
                                                : desktop.openFileName(parent, m_settings);
    if (chosen.isEmpty())
        return false;
    m_settings.fileName = chosen;
    return true;
}
