// The languages the web view prefers, from the user's locale names, so that its date fields and
// its default Intl locale follow the user's day and month order instead of en-US's.
#pragma once

#include <string>
#include <vector>

namespace qlr::shell {

// Locale names most wanted first, as g_get_language_names() gives them ("en_GB.UTF-8", "en_GB",
// "en", "C") to BCP 47 tags in the same order without repeats ("en-GB", "en"). The codeset and the
// modifier are dropped, and so are C, POSIX and anything that is not language[_REGION]. With
// nothing left the answer is en-GB, the form in which the app writes its dates.
std::vector<std::string> web_languages(const std::vector<std::string>& locale_names);

} // namespace qlr::shell
