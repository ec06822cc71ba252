/*
 * Rewrites locale names one by one as language tags and collects them in their order. tag_of
 * returns an empty string for a name it rejects, and web_languages skips those along with tags it
 * already has. Letters and digits are tested by their ASCII ranges, so the result does not depend
 * on the process's own locale.
 */
#include "shell/web_languages.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace qlr::shell {
namespace {

bool all_of(std::string_view s, bool (*is)(char)) {
    // An empty string fails here, though std::ranges::all_of alone would accept it.
    return !s.empty() && std::ranges::all_of(s, is);
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// "de_DE.UTF-8@euro" -> "de-DE"; empty when the name is no language[_REGION]. C and POSIX fall
// out here: a language is two or three letters (ISO 639), a region two letters or three digits.
std::string tag_of(std::string_view name) {
    // With neither sign in the name the search gives npos, and substr keeps the whole name.
    name = name.substr(0, name.find_first_of(".@"));
    const auto cut = name.find('_');
    const auto language = name.substr(0, cut);
    const auto region = cut == std::string_view::npos ? std::string_view{} : name.substr(cut + 1);
    if (language.size() < 2 || language.size() > 3 || !all_of(language, is_letter)) return {};
    std::string tag;
    std::ranges::transform(language, std::back_inserter(tag), lower);
    if (cut == std::string_view::npos) return tag;
    const bool letters = region.size() == 2 && all_of(region, is_letter);
    const bool digits = region.size() == 3 && all_of(region, is_digit);
    // An underscore demands a valid region: "de_" gives nothing rather than "de", while "es_419"
    // passes as es-419.
    if (!letters && !digits) return {};
    tag += '-';
    std::ranges::transform(region, std::back_inserter(tag), upper);
    return tag;
}

} // namespace

std::vector<std::string> web_languages(const std::vector<std::string>& locale_names) {
    std::vector<std::string> tags;
    for (const auto& name : locale_names) {
        auto tag = tag_of(name);
        if (!tag.empty() && std::ranges::find(tags, tag) == tags.end())
            tags.push_back(std::move(tag));
    }
    if (tags.empty()) tags.emplace_back("en-GB");
    return tags;
}

} // namespace qlr::shell
