#pragma once

#include "platform/text/StringList.h"

#include <QString>
#include <cstdint>

class QMainWindow;

// The program-wide state, filled by the main window's creation handler
// before the window is shown. Only abort, WorkingDir and SOFTCHECKEDVERSION
// change later: StorefrontDomain and DepartmentAlias are the ones read at
// start, and the storefront and department chosen now live in the chooser.
// It lives down here so that the free routines and the small windows can
// read it without reaching up into the main window's unit.
namespace MainFrm {
inline QMainWindow* MainForm = nullptr;
inline std::int32_t abort = 0; // 1 asks the running work to stop
inline QString tuid;           // time-of-day stamp of this start
inline QString SOFTVERSION;
inline QString SOFTCHECKEDVERSION;
inline QString SoftIniFile;
inline QString CurDir; // folder of the program file, with a closing '/'
inline QString WorkingDir;
inline QString StorefrontDomain; // of the storefront chosen at the last close
inline QString DepartmentAlias;  // of the department chosen then ("aps": all)
inline QString HelpURL;
inline QString VersionURL;
inline QString DownloadURL;
inline QString ResourcesURL;
inline QString LoginURL;
inline QString FacebookURL;
inline QString GoDaddyURL;
inline StringList SearchExt; // "0" to "9", then "a" to "z"
} // namespace MainFrm
