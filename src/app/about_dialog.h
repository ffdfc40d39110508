// The About box: the program's name and version, the maker's notice and addresses.
#pragma once

#include <QDialog>

namespace tarvex {

class LanguageManager;

class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AboutDialog(const LanguageManager& language, QWidget* owner = nullptr);
};

}  // namespace tarvex
