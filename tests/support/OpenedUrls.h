#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Catches the addresses that the program hands to the desktop for its
// lifetime, so no browser or mail program starts during a test.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kSchemes[] = {"http", "https", "mailto", "ftp"};

    OpenedUrls() {
        for (const char* scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~OpenedUrls() override {
        for (const char* scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    QStringList urls;

public slots:
    void open(const QUrl& url) { urls << url.toString(QUrl::FullyEncoded); }
};
