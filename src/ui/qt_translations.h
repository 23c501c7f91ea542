// Qt's own texts (the buttons of message boxes, the labels and buttons of
// the folder chooser) in Traditional Chinese, like every other text the
// operator sees.
#pragma once

namespace tovrak {

// Installs Qt's Traditional Chinese catalogue ("qtbase_zh_TW", from the
// directory where Qt keeps its translations) into the running application;
// the translator belongs to the application. Call once, after the
// QApplication exists and before any window is made. False when the
// catalogue is missing: Qt's texts then stay in English.
bool InstallQtTranslations();

}  // namespace tovrak
