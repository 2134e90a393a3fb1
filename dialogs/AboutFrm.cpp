#include "dialogs/AboutFrm.h"

#include "common/BuildConfig.h"
#include "common/ProgramState.h"
#include "common/header.h"
#include "dialogs/ShownOverMainForm.h"
#include "platform/widgets/Appearance.h"
#include "platform/widgets/DrawnPalette.h"
#include "platform/widgets/FailureReport.h"
#include "ui_AboutFrm.h"

#include <QMainWindow>

namespace {

const QString kIconThemeHome = QStringLiteral("https://invent.kde.org/frameworks/breeze-icons");

// A paragraph of its own, a little apart from the line above, so that one
// link's underline never touches the next link. Its colour is named: a link
// otherwise takes the desktop's link colour when the text is set.
QString LinkLine(const QString& address, const QString& shown) {
    return QStringLiteral("<p style=\"margin-top:3px; margin-bottom:0\">"
                          "<a href=\"%1\" style=\"color:%3\">%2</a></p>")
        .arg(address.toHtmlEscaped(), shown, DrawnPalette().color(QPalette::Link).name());
}

// An address as link text that a narrow column wraps only after its
// slashes, never inside a word or at a hyphen.
QString WrappedAtSlashes(const QString& address) {
    QString shown = address.toHtmlEscaped();
    const qsizetype path = shown.indexOf(QStringLiteral("://"));
    shown.replace(QLatin1Char('-'), QStringLiteral("-&#8288;")); // word joiner
    for (qsizetype at = shown.indexOf(u'/', path < 0 ? 0 : path + 3); at >= 0;
         at = shown.indexOf(u'/', at + 1))
        shown.insert(++at, QStringLiteral("&#8203;")); // zero-width space
    return shown;
}

// A paragraph; one that wraps gets its lines a little apart, as Tahoma's
// own line spacing lets one line's descenders touch the next line's
// capitals.
QString Paragraph(const QString& text, bool wraps = false) {
    return QStringLiteral("<p style=\"margin:0%1\">%2</p>")
        .arg(wraps ? QStringLiteral("; line-height:115%") : QString(), text);
}

QString Credits() {
    const QString base = QStringLiteral(QUILLET_SITE_BASE);
    QString html = Paragraph(QStringLiteral("Designed and developed by the Quillet team<br>"));
    for (const char* page : {"", "resources.php", "help.php", "updates.php"}) {
        const QString address = base + QLatin1String(page);
        html += LinkLine(address, address.toHtmlEscaped());
    }
    return html;
}

QString IconCredits() {
    return Paragraph(QStringLiteral("Icons Licensed for Commercial-use Free found at:<br>"), true) +
           LinkLine(kIconThemeHome, WrappedAtSlashes(kIconThemeHome));
}

} // namespace

bool IsShellLink(const QString& address) {
    return address.contains(QStringLiteral("://")) || address.contains(QStringLiteral("mailto:"));
}

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ui(std::make_unique<Ui::TAboutForm>()),
      instance_(AboutFrm::AboutForm, this) {
    LoadAppearance(); // the faces its stylesheet names
    ui->setupUi(this);
    KeepDrawnPalette(*this); // its light panels on a dark desktop too
    ui->HTMLabel1->setText(Credits());
    ui->HTMLabel2->setText(IconCredits());
    ui->CloseBtn->setFocus();

    const auto wire = [this](auto* sender, auto signal, auto handler) {
        ConnectGuarded(sender, signal, this, handler);
    };
    wire(ui->CloseBtn, &QAbstractButton::clicked, &TAboutForm::CloseBtnClick);
    wire(ui->ResourcesBtn, &QAbstractButton::clicked, &TAboutForm::ResourcesBtnClick);
    wire(ui->Image1, &ClickableLabel::clicked, &TAboutForm::Image1Click);
    for (QLabel* label : {ui->HTMLabel1, ui->HTMLabel2})
        wire(label, &QLabel::linkActivated, &TAboutForm::HTMLabelAnchorClick);
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::showEvent(QShowEvent* event) {
    ShownOverMainForm(*this, *ui->CloseBtn);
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
