#include "dialogs/AboutFrm.h"

#include "common/BuildConfig.h"
#include "common/ProgramState.h"
#include "common/header.h"
#include "platform/FailureReport.h"
#include "platform/WindowPlacement.h"
#include "ui_AboutFrm.h"

#include <QMainWindow>

namespace {

const QString kIconThemeHome = QStringLiteral("https://invent.kde.org/frameworks/breeze-icons");

QString LinkLine(const QString& address) {
    const QString shown = address.toHtmlEscaped();
    return QStringLiteral("<a href=\"%1\">%1</a>").arg(shown);
}

QString Credits() {
    const QString base = QStringLiteral(QUILLET_SITE_BASE);
    QStringList lines{QStringLiteral("Designed and developed by the Quillet team"), QString()};
    for (const char* page : {"", "resources.php", "help.php", "updates.php"})
        lines << LinkLine(base + QLatin1String(page));
    return lines.join(QStringLiteral("<br>"));
}

QString IconCredits() {
    return QStringLiteral("Icons Licensed for Commercial-use Free found at:<br><br>") +
           LinkLine(kIconThemeHome);
}

} // namespace

bool IsShellLink(const QString& address) {
    return address.contains(QStringLiteral("://")) || address.contains(QStringLiteral("mailto:"));
}

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      ui(std::make_unique<Ui::TAboutForm>()) {
    ui->setupUi(this);
    ui->HTMLabel1->setText(Credits());
    ui->HTMLabel2->setText(IconCredits());
    ui->CloseBtn->setFocus();

    const auto wire = [this](auto* sender, auto signal, void (TAboutForm::*handler)()) {
        connect(sender, signal, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    wire(ui->CloseBtn, &QAbstractButton::clicked, &TAboutForm::CloseBtnClick);
    wire(ui->ResourcesBtn, &QAbstractButton::clicked, &TAboutForm::ResourcesBtnClick);
    wire(ui->Image1, &ClickableLabel::clicked, &TAboutForm::Image1Click);
    for (QLabel* label : {ui->HTMLabel1, ui->HTMLabel2})
        connect(label, &QLabel::linkActivated, this,
                [this](const QString& link) { Guarded([&] { HTMLabelAnchorClick(link); }); });
    AboutFrm::AboutForm = this;
}

TAboutForm::~TAboutForm() {
    if (AboutFrm::AboutForm == this) AboutFrm::AboutForm = nullptr;
}

void TAboutForm::showEvent(QShowEvent* event) {
    // Placed and labelled at every showing: the main window may have moved.
    PlaceCenteredOver(*this, MainFrm::MainForm);
    Guarded([this] { FormShow(); });
    ui->CloseBtn->setFocus();
    QDialog::showEvent(event);
}

void TAboutForm::FormShow() {
    ui->VersionLabel->setText(QStringLiteral("Version: ") + MainFrm::SOFTVERSION);
}

void TAboutForm::CloseBtnClick() {
    hide(); // ends the modal showing
}

void TAboutForm::Image1Click() {
    ShowWebpage(MainFrm::ResourcesURL);
}

void TAboutForm::ResourcesBtnClick() {
    ShowWebpage(MainFrm::ResourcesURL);
}

void TAboutForm::HTMLabelAnchorClick(const QString& link) {
    if (IsShellLink(link)) ShowWebpage(link);
}
