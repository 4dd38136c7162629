#pragma once

// Puts Qt's own words (file dialogs, message box buttons, standard context
// menus) into Simplified Chinese, as the window is. False when Qt's
// translation is not installed (Debian: qt6-translations-l10n); they stay
// English then.
bool installQtTranslation();
