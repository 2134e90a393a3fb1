#include "dialogs/VersionFrm.h"

#include "common/ProgramState.h"
#include "common/header.h"
#include "platform/widgets/Appearance.h"
#include "platform/widgets/DrawnPalette.h"
#include "platform/widgets/FailureReport.h"
#include "platform/widgets/WindowPlacement.h"
#include "ui_VersionFrm.h"

#include <QMainWindow>

TVersionForm::TVersionForm(QWidget* parent)
    : QDialog(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TVersionForm>()) {
    LoadAppearance(); // the faces its stylesheet names
    ui->setupUi(this);
    KeepDrawnPalette(*this); // its light panels on a dark desktop too
    const auto wire = [this](auto* sender, auto signal, void (TVersionForm::*handler)()) {
        connect(sender, signal, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    wire(ui->CancelBtn, &QAbstractButton::clicked, &TVersionForm::CancelBtnClick);
    wire(ui->VersionsLabel, &ClickableLabel::clicked, &TVersionForm::VersionsLabelClick);
    VersionFrm::VersionForm = this;
}

TVersionForm::~TVersionForm() {
    if (VersionFrm::VersionForm == this) VersionFrm::VersionForm = nullptr;
}

void TVersionForm::showEvent(QShowEvent* event) {
    PlaceCenteredOver(*this, MainFrm::MainForm);
    Guarded([this] { FormShow(); });
    // Return answers a fresh notice with Close, as in the about window; the
    // link is the next stop for Tab.
    ui->CancelBtn->setFocus();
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
