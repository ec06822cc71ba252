/*
 * Checks how locale names, listed by preference, become language tags for web use, with one table
 * of cases run by a single test. Codeset and modifier are cut off, the underscore becomes a
 * hyphen, letter case is normalised, and repeats and names that are no language are dropped.
 */
#include "shell/web_languages.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using names = std::vector<std::string>;

// Rows and the test's binding fill these by position, and both lists share a type, so swapping
// them would still compile. In the modifier row, "sr_RS@latin" and "sr_RS" both give "sr-RS",
// which is kept once.
struct mapping {
    const char* environment; // what gives these names, for the failure message
    names locale_names;
    names languages;
};

// The names as g_get_language_names() lists them for each environment.
const mapping cases[] = {
    {"LANG=en_GB.UTF-8", {"en_GB.UTF-8", "en_GB", "en.UTF-8", "en", "C"}, {"en-GB", "en"}},
    {"LANG=de_DE.UTF-8", {"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}, {"de-DE", "de"}},
    {"LANG=C.UTF-8", {"C.UTF-8", "C"}, {"en-GB"}},
    {"LANG=POSIX", {"POSIX", "C"}, {"en-GB"}},
    {"nothing at all", {}, {"en-GB"}},
    {"LANGUAGE=pt_BR:en_US", {"pt_BR", "pt", "en_US", "en", "C"}, {"pt-BR", "pt", "en-US", "en"}},
    {"a modifier", {"sr_RS@latin", "sr_RS", "sr@latin", "sr", "C"}, {"sr-RS", "sr"}},
    {"codeset and modifier", {"de_DE.ISO-8859-15@euro", "de_DE", "de"}, {"de-DE", "de"}},
    {"a numeric region", {"es_419.UTF-8", "es_419", "es"}, {"es-419", "es"}},
    {"a three-letter language", {"ast_ES.UTF-8", "ast_ES", "ast"}, {"ast-ES", "ast"}},
    {"odd letter case", {"EN_gb.utf8", "En"}, {"en-GB", "en"}},
    {"repeats further down", {"fr_FR", "de", "fr_FR.UTF-8", "de"}, {"fr-FR", "de"}},
    {"C between languages", {"nl_BE", "C", "fr_BE"}, {"nl-BE", "fr-BE"}},
    {"nothing that is a language",
     {"", "english", "d", "de_", "de_DEU", "de_1", "de_DE_x", "../de", "de-DE", "_DE", "C.UTF-8"},
     {"en-GB"}},
    {"junk before a language", {"x_y.UTF-8", "it_IT.UTF-8", "it"}, {"it-IT", "it"}},
};

// Whole lists are compared, so order and extra entries matter: "en-GB" must not be appended when
// "it-IT" was found.
TEST(web_languages, map_locale_names_to_tags_in_order_with_en_gb_when_none_is_left) {
    for (const auto& [environment, locale_names, languages] : cases)
        EXPECT_EQ(qlr::shell::web_languages(locale_names), languages) << environment;
}

} // namespace
