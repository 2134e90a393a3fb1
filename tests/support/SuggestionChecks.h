#pragma once

// What the tests of a suggestion request share: the chooser entry of a
// storefront, the text that stands for no failure, a network's sign-in page
// with the message the user reads about it, and the message a request fails
// with.
#include "common/CompletionService.h"
#include "platform/base/Failure.h"
#include "platform/text/StringList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The chooser entry of the storefront with this code.
inline int EntryOf(const QString& code) {
    const auto stores = Storefronts();
    for (size_t i = 0; i < stores.size(); ++i)
        if (stores[i].code == code) return int(i);
    qFatal("no storefront %s", qPrintable(code));
}

inline const QString kNoFailure = QStringLiteral("<no failure>");

// A network's sign-in page, as hotel and train networks answer every plain
// http address (and a stand-in may answer any other).
inline const QByteArray kSignInPage =
    "<!doctype html><html><head><title>Sign in to the network</title>"
    "<style>body { font: 14px sans-serif }</style>"
    "<script>var choices = [\"accept\", \"decline\"];</script></head>\n<body>"
    "<h1>Welcome,   guest.</h1>\n<p>To continue, please accept the terms of use&nbsp;&amp; "
    "sign in.</p><form><input type=\"checkbox\"> I agree</form></body></html>";
inline const QString kSignInMessage =
    QStringLiteral("The storefront did not answer with suggestions (text/html): "
                   "Sign in to the network Welcome, guest. To continue, please "
                   "accept the terms of...");

inline StringList ListOf(const QStringList& items) {
    StringList list;
    for (const QString& s : items)
        list.Add(s);
    return list;
}

// The message ask() fails with, or kNoFailure.
template <class Ask> QString FailureOf(Ask ask) {
    try {
        ask();
    } catch (const Failure& failure) {
        return failure.message();
    }
    return kNoFailure;
}
