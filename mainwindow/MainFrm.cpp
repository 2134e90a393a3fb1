/*
 * Builds the main window and fills the program-wide state it starts from. The constructor loads
 * the appearance, builds the controls, fills the storefront chooser, centres the window, creates
 * the save dialog and connects each handler through ConnectGuarded. Last of all it calls
 * FormCreate, which runs MainFrm::FillProgramState for the running program's file.
 * FillProgramState sets the folders, settings path, version, site addresses, a time-of-day stamp
 * and the search suffixes. It then reads the save folder, storefront and department that the last
 * close wrote.
 */
#include "mainwindow/MainFrm.h"

#include "common/BuildConfig.h"
#include "common/header.h"
#include "platform/files/CheckedSaveFile.h"
#include "platform/files/IniFile.h"
#include "platform/widgets/Appearance.h"
#include "platform/widgets/DrawnPalette.h"
#include "platform/widgets/FailureReport.h"
#include "platform/widgets/ListHeadings.h"
#include "ui_MainFrm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTime>

namespace {

// The folder saves start in while none has been made: the program's own,
// unless this user cannot write there (an installed copy under /usr/bin),
// then the user's documents folder, else the home folder.
QString DefaultSaveFolder() {
    // The test is made on the settings file's path, so a program folder where the settings can be
    // written stays the default.
    if (!FolderRefusesNewFiles(MainFrm::SoftIniFile)) return MainFrm::CurDir;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder =
        !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

void MainFrm::FillProgramState(const QString& programFile) {
    CurDir = FolderOf(programFile);
    SoftIniFile = SettingsFileFor(programFile);
    // The version in four dotted numbers, which CheckVersionAt reads through LeadingVersion and
    // compares with the offered one.
    SOFTVERSION = GetSoftwareVersion(programFile, QStringLiteral("%d.%d.%d.%d"));
    WorkingDir = CurDir;

    // Every site address hangs off the one base set at build time, so they all change together.
    const QString base = QStringLiteral(QUILLET_SITE_BASE);
    HelpURL = base + QStringLiteral("help.php");
    VersionURL = base + QStringLiteral("software/getversion.php?s=keyword");
    DownloadURL = base + QStringLiteral("updates.php");
    ResourcesURL = base + QStringLiteral("resources.php");
    LoginURL = base + QStringLiteral("members/login.php");
    FacebookURL = base + QStringLiteral("software/facebook.php");
    GoDaddyURL = base + QStringLiteral("software/godaddy.php");

    // Taken once at start-up, from the time of day and the locale's decimal point.
    tuid = TimeOfDayStamp(QTime::currentTime(), QLocale::system().decimalPoint());

    // Cleared first, so that a second call does not append a second set: ten digits, then 26
    // lowercase letters, 36 entries in that order.
    SearchExt.Clear();
    for (char c = '0'; c <= '9'; ++c)
        SearchExt.Add(QString(QLatin1Char(c)));
    for (char c = 'a'; c <= 'z'; ++c)
        SearchExt.Add(QString(QLatin1Char(c)));

    // No settings file anywhere leaves the default; the INI file knows where
    // to look. A program folder that cannot be written was remembered by
    // earlier versions all the same: it reads as the default, too.
    const QString defaultFolder = DefaultSaveFolder();
    const IniFile settings(SoftIniFile);
    WorkingDir = settings.ReadString(QStringLiteral("SETTINGS"), QStringLiteral("WorkingDir"),
                                     defaultFolder);
    // A missing key reads as empty, and FormShow hands the empty domain and alias to
    // ChooserEntryOf, which falls back to its default entry.
    StorefrontDomain =
        settings.ReadString(QStringLiteral("SETTINGS"), QStringLiteral("Storefront"), {});
    DepartmentAlias =
        settings.ReadString(QStringLiteral("SETTINGS"), QStringLiteral("Department"), {});
    // Example: an installed copy whose settings still hold its own unwritable folder gets the
    // documents folder instead. When the program folder is writable, defaultFolder equals CurDir
    // and the stored value stands. cleanPath lets a stored path with or without its trailing slash
    // still match.
    if (defaultFolder != CurDir && QDir::cleanPath(WorkingDir) == QDir::cleanPath(CurDir))
        WorkingDir = defaultFolder;
}

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TMainForm>()),
      instance_(MainFrm::MainForm, this) {
    LoadAppearance(); // faces and icon theme before the controls are made
    ui->setupUi(this);
    // Entries go in ChooserEntries order; headings go in through AddListHeading rather than
    // addItem.
    UseListHeadings(*ui->AmazonSiteCB);
    for (const ChooserEntry& entry : ChooserEntries()) {
        if (entry.heading)
            AddListHeading(*ui->AmazonSiteCB, entry.caption);
        else
            ui->AmazonSiteCB->addItem(entry.caption);
    }
    setStyleSheet(RibbonStyleSheet());
    ui->MainRibbon->MakeDropDowns();
    KeepDrawnPalette(*this);   // the bands' light look on a dark desktop too
    ui->InputEdit->setFocus(); // the seed box has the focus when the window comes up
    // Set before WireHandlers, which connects to this editor's list.
    DataMemo = ui->DataMemo;
    // runClock is read through the lambda at each call, so a clock put in after construction is
    // still the one the display uses.
    timeLeft_ =
        std::make_unique<TimeLeftDisplay>(*ui->TimeLeftLabel, [this] { return runClock->Now(); });
    // screen() can be null; then the window keeps the position it has.
    if (const QScreen* display = screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        display->availableGeometry()));

    // Parented to the window, so Qt deletes it along with the window.
    SaveDialog = new QFileDialog(this);
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setFileMode(QFileDialog::AnyFile);
    SaveDialog->setSizeGripEnabled(true);

    WireHandlers();
    // The settings, including the storefront and department, are read here, before the first show,
    // where FormShow applies them.
    FormCreate();
}

void TMainForm::WireHandlers() {
    // Every handler goes through ConnectGuarded, so a failure in one ends only that handler and
    // reaches the failure report.
    const auto wire = [this](auto* sender, auto signal, auto handler) {
        ConnectGuarded(sender, signal, this, handler);
    };
    wire(&DataMemo->list(), &KeywordList::changed, &TMainForm::DataMemoChange);
    wire(ui->CopyBtn, &QAbstractButton::clicked, &TMainForm::CopyBtnClick);
    wire(ui->ClearBtn, &QAbstractButton::clicked, &TMainForm::ClearBtnClick);
    wire(ui->SavetoTXT1, &QAction::triggered, &TMainForm::SavetoTXT1Click);
    wire(ui->SavetoCSV1, &QAction::triggered, &TMainForm::SavetoCSV1Click);
    wire(ui->SavewithSources1, &QAction::triggered, &TMainForm::SavewithSources1Click);
    wire(ui->InputEdit, &QLineEdit::textEdited, &TMainForm::InputEditChange);
    wire(ui->GoBtn, &QAbstractButton::clicked, &TMainForm::GoBtnClick);
    wire(ui->AbortBtn, &QAbstractButton::clicked, &TMainForm::AbortBtnClick);
    wire(ui->CloseBtn, &QAbstractButton::clicked, &TMainForm::CloseBtnClick);
    wire(ui->AboutBtn, &QAbstractButton::clicked, &TMainForm::AboutBtnClick);
    wire(ui->HelpVideos1, &QAction::triggered, &TMainForm::HelpVideos1Click);
    wire(ui->MembersLogin1, &QAction::triggered, &TMainForm::MembersLogin1Click);
    wire(ui->FacebookBtn, &QAbstractButton::clicked, &TMainForm::FacebookBtnClick);
    wire(ui->ResourcesBtn, &QAbstractButton::clicked, &TMainForm::ResourcesBtnClick);
    wire(ui->GoogleBtn, &QAbstractButton::clicked, &TMainForm::GoogleBtnClick);
    wire(ui->GoDaddyBtn, &QAbstractButton::clicked, &TMainForm::GoDaddyBtnClick);
    wire(ui->TopLogo, &ClickableLabel::clicked, &TMainForm::AdvOfficeImage1Click);
}

// Defined here, where Ui::TMainForm is complete, because the unique_ptr member needs the full type
// to delete it.
TMainForm::~TMainForm() = default;

void TMainForm::FormCreate() {
    MainFrm::FillProgramState(QCoreApplication::applicationFilePath());
}
