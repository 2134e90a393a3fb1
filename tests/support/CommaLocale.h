#pragma once

#include <clocale>
#include <cstring>
#include <string>

// A locale whose numbers have a decimal comma, as German, French or Italian
// users run the program in.
inline constexpr char kCommaLocale[] = "de_DE.UTF-8";
inline constexpr char kNoCommaLocale[] =
    "the locale de_DE.UTF-8 is not available (scripts/install-deps.sh test generates it)";

// The C library's locale switched to kCommaLocale for the scope, as Qt sets
// it from LANG or LC_ALL when the program starts; the one before comes back
// at the end. available() is false, and nothing changes, where the system
// has no such locale.
class CommaCLocale {
public:
    CommaCLocale() {
        const char* before = std::setlocale(LC_ALL, nullptr);
        before_ = before ? before : "C";
        available_ = std::setlocale(LC_ALL, kCommaLocale) != nullptr &&
                     std::strcmp(std::localeconv()->decimal_point, ",") == 0;
        if (!available_) std::setlocale(LC_ALL, before_.c_str());
    }
    ~CommaCLocale() { std::setlocale(LC_ALL, before_.c_str()); }
    CommaCLocale(const CommaCLocale&) = delete;
    CommaCLocale& operator=(const CommaCLocale&) = delete;

    bool available() const { return available_; }

private:
    std::string before_;
    bool available_ = false;
};
