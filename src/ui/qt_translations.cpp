/*
 * Installs two translators: Qt's Traditional Chinese catalogue and FileKindTexts, a small fixed
 * table for the file icon provider's texts. Qt searches the last installed translator first.
 * Installing the table before the catalogue therefore lets the catalogue answer first, with the
 * table as a fallback.
 */
#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstring>

namespace tovrak {

namespace {
// The few texts Qt's catalogue leaves in English: the kind of an entry in
// the folder chooser's detail view ("Folder").
class FileKindTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  // The table loads no file, so it reports itself as holding texts.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* = nullptr,
                    int = -1) const override {
    // Only this one context is handled; an empty result passes the text on to other translators or
    // leaves it in English.
    if (!context || !sourceText || std::strcmp(context, "QAbstractFileIconProvider") != 0)
      return {};
    static const struct {
      const char* english;
      const char* chinese;
    } kTexts[] = {{"Folder", "資料夾"},
                  {"Drive", "磁碟機"},
                  {"File", "檔案"},
                  {"%1 File", "%1 檔案"},
                  {"Unknown", "未知"}};
    for (const auto& t : kTexts)
      if (std::strcmp(sourceText, t.english) == 0) return QString::fromUtf8(t.chinese);
    return {};
  }
};
}  // namespace

bool InstallQtTranslations() {
  QCoreApplication* app = QCoreApplication::instance();
  auto* translator = new QTranslator(app);
  if (!translator->load("qtbase_zh_TW", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // When the catalogue is missing, neither translator is installed.
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(new FileKindTexts(app));
  return QCoreApplication::installTranslator(translator);
}

}  // namespace tovrak
