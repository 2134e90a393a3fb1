#include "dialogs/VersionFrm.h"

#include "common/ProgramState.h"
#include "common/header.h"
#include "dialogs/ShownOverMainForm.h"
#include "platform/widgets/Appearance.h"
#include "platform/widgets/DrawnPalette.h"
#include "platform/widgets/FailureReport.h"
#include "ui_VersionFrm.h"

#include <QMainWindow>

TVersionForm::TVersionForm(QWidget* parent)
    : QDialog(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TVersionForm>()), instance_(VersionFrm::VersionForm, this) {
    LoadAppearance(); // the faces its stylesheet names
    ui->setupUi(this);
    KeepDrawnPalette(*this); // its light panels on a dark desktop too
    const auto wire = [this](auto* sender, auto signal, auto handler) {
        ConnectGuarded(sender, signal, this, handler);
    };
    wire(ui->CancelBtn, &QAbstractButton::clicked, &TVersionForm::CancelBtnClick);
    wire(ui->VersionsLabel, &ClickableLabel::clicked, &TVersionForm::VersionsLabelClick);
}

TVersionForm::~TVersionForm() = default;

void TVersionForm::showEvent(QShowEvent* event) {
    // Return answers a fresh notice with Close, as in the about window; the
    // link is the next stop for Tab.
    ShownOverMainForm(*this, *ui->CancelBtn);
    QDialog::showEvent(event);
}

void TVersionForm::FormShow() {
    ui->InstalledLabel->setText(QStringLiteral("Installed Version: ") + MainFrm::SOFTVERSION);
    ui->AvailableLabel->setText(QStringLiteral("Available Version: ") +
                                MainFrm::SOFTCHECKEDVERSION);
    ui->InstalledLabel->adjustSize();
    ui->AvailableLabel->adjustSize();
}

void TVersionForm::CancelBtnClick() {
    hide(); // ends the modal showing; the check returns
}

void TVersionForm::VersionsLabelClick() {
    ShowWebpage(MainFrm::DownloadURL + QStringLiteral("?s=keyword&ver=") + MainFrm::SOFTVERSION);
    // The main window decides how the program ends: it may hold a list the
    // user has not saved.
    done(LinkFollowed);
}
