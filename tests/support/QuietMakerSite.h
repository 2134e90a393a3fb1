#pragma once

#include "common/ProgramState.h"
#include "tests/support/FakeServer.h"

// A maker's site on 127.0.0.1 that offers no newer version. A shown main
// window checks the version on its first activation, and no test may reach
// the real site: call serve() after the window is made (it fills the
// addresses) and before it is shown.
struct QuietMakerSite {
    FakeServer server{
        [](const RecordedRequest&, int) { return ScriptedReply::ok("0", "text/plain"); }};

    QString address() const {
        return QStringLiteral("http://127.0.0.1:%1/software/getversion.php?s=keyword")
            .arg(server.port());
    }
    void serve() const { MainFrm::VersionURL = address(); }
};
