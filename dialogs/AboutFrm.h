#pragma once

#include "common/OneInstance.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TAboutForm;
}
class TAboutForm;

// The one instance, while it lives.
namespace AboutFrm {
inline TAboutForm* AboutForm = nullptr;
}

// The about window: the logo, the title and running version, the credits
// with links to the maker's sites, and the Resources and Close buttons. One
// instance is created at start-up and shown modally as often as asked.
class TAboutForm : public QDialog {
    Q_OBJECT

public:
    explicit TAboutForm(QWidget* parent = nullptr);
    ~TAboutForm() override;

    void FormShow();
    void CloseBtnClick();
    void Image1Click();
    void ResourcesBtnClick();
    // A link of the credits was clicked with the left button.
    void HTMLabelAnchorClick(const QString& link);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TAboutForm> ui;
    OneInstance<TAboutForm> instance_; // AboutFrm::AboutForm
};

// Only addresses that a browser or mail program opens are handed on.
bool IsShellLink(const QString& address);
