// The main window's life: first show, first activation with the version
// check, and the close with its question and settings write.
#include "common/SoftwareVersion.h"
#include "common/header.h"
#include "dialogs/VersionFrm.h"
#include "mainwindow/MainFrm.h"
#include "platform/files/IniFile.h"
#include "platform/text/WhiteSpace.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/FailureReport.h"
#include "ui_MainFrm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLocale>
#include <QTime>

namespace {
const QString kCloseQuestion =
    QStringLiteral("Do you want to save your data? Click \"YES\" and use the Save button to "
                   "save the data, or click \"NO\" to close the software.");
} // namespace

TMainForm::BusyScope::BusyScope(TMainForm& form) : form_(form) {
    ++form_.busy_;
}

// Through the event loop and without close events: the close was confirmed
// and the settings written already.
TMainForm::BusyScope::~BusyScope() {
    if (--form_.busy_ == 0 && form_.ending_) QCoreApplication::exit(0);
}

void TMainForm::showEvent(QShowEvent* event) {
    if (!shown_) {
        shown_ = true;
        Guarded([this] { FormShow(); });
    }
    QMainWindow::showEvent(event);
}

// Qt reports an activation at every return of the focus; the check belongs
// to the first one only. It runs from the event loop, not inside the event.
void TMainForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activated_) {
        activated_ = true;
        QMetaObject::invokeMethod(this, &TMainForm::FormActivate, Qt::QueuedConnection);
    }
    QMainWindow::changeEvent(event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (ending_) return; // confirmed already; the program ends when the work returns
    CloseAction action = CloseAction::Proceed;
    Guarded([&] { FormClose(action); });
    if (action == CloseAction::Stay) return;
    // Work that handles events while it waits is on the stack below this
    // event: a run stops at its next test, as after Abort, and a version
    // check waiting for the site ends at once, without a word; the program
    // ends as soon as they have returned.
    if (busy_ > 0) {
        ending_ = true;
        checkStop_ = 1;
        return;
    }
    event->accept();
}

void TMainForm::FormShow() {
    DataMemo->list().Clear();
    // The storefront and department chosen at the last close; the US store
    // with All Departments for a first start or a storefront this version
    // does not know.
    ui->AmazonSiteCB->setCurrentIndex(
        ChooserEntryOf(MainFrm::StorefrontDomain, MainFrm::DepartmentAlias));
}

void TMainForm::FormActivate() {
    if (ending_) return;
    // A check started inside a run would hold the run up for as long as the
    // site takes to answer: it waits until the run has ended.
    if (running_) {
        checkAfterRun_ = true;
        return;
    }
    const BusyScope busy(*this);
    try {
        QCoreApplication::processEvents();
        CheckVersion();
    } catch (...) {
        // Nothing of the check may reach the user from here.
    }
}

void TMainForm::FormClose(CloseAction& Action) {
    if (AskToKeepTheList()) {
        Action = CloseAction::Stay;
        return;
    }
    // A settings file that cannot be written is reported, and the close still
    // goes on: a read-only program folder must not trap the user in the window.
    Guarded([this] {
        IniFile settings(MainFrm::SoftIniFile);
        const QString& folder = MainFrm::WorkingDir;
        const StorefrontChoice chosen = ChoiceAt(ui->AmazonSiteCB->currentIndex());
        settings.WriteStrings(QStringLiteral("SETTINGS"),
                              {{QStringLiteral("WorkingDir"), folder},
                               {QStringLiteral("Storefront"), chosen.store.domain},
                               {QStringLiteral("Department"), chosen.department.alias}});
    });
}

void TMainForm::CheckVersion() {
    CheckVersionAt(QTime::currentTime(), QLocale::system().decimalPoint());
}

void TMainForm::CheckVersionAt(const QTime& time, const QString& decimalSeparator) {
    if (ending_) return; // after a confirmed close nothing new appears
    const BusyScope busy(*this);
    try {
        QString s;
        MyDownload(QStringLiteral("NORMAL"),
                   MainFrm::VersionURL + u'&' + VersionQueryStamp(time, decimalSeparator), s,
                   checkStop_, versionFetchLimits);
        if (checkStop_ > 0) return;
        const QString answer = TrimWhiteSpace(s);
        const auto offered = OfferedVersion(answer);
        MainFrm::SOFTCHECKEDVERSION = offered ? offered->text : answer.left(7);
        const auto running = LeadingVersion(MainFrm::SOFTVERSION);
        if (!offered || !running || !(*offered > *running) || !VersionFrm::VersionForm) return;
        if (Dialogs::ShowModal(*VersionFrm::VersionForm) == TVersionForm::LinkFollowed)
            AfterDownloadLink();
    } catch (...) {
        // The check is quiet: a failure of any kind simply ends it.
    }
}

// The download page is open, and the link said the program closes. A list
// the user has not saved is not lost unasked: the close question comes
// first, and Yes keeps the program. The settings are not written on this
// path.
void TMainForm::AfterDownloadLink() {
    if (AskToKeepTheList()) return;
    ending_ = true;
    // Through the event loop, without close events.
    QCoreApplication::exit(0);
}

bool TMainForm::AskToKeepTheList() {
    return !DataMemo->list().IsBlank() &&
           Dialogs::MessageBox(this, Dialogs::Kind::Confirmation, QStringLiteral("Confirm"),
                               kCloseQuestion) == Dialogs::Answer::Yes;
}
