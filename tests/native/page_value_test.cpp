#include "shell/gobject.hpp"
#include "shell/page_value.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

using nlohmann::ordered_json;
using namespace std::string_literals;

// What the bridge gave the page before texts went as themselves: the answer's JSON text, parsed
// by the engine.
JSCValue* through_json(JSCContext* context, const ordered_json& answer) {
    const std::string text = answer.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    return jsc_value_new_from_json(context, text.c_str());
}

// Every Unicode scalar value once, in order, as UTF-8: 4.4 MB.
std::string every_character() {
    std::string text;
    for (gunichar c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        char bytes[6];
        text.append(bytes, g_unichar_to_utf8(c, bytes));
    }
    return text;
}

class page_value_test : public testing::Test {
  protected:
    // "same", or how `got` differs from `expected`, code unit by code unit for strings.
    std::string compare(JSCValue* got, JSCValue* expected) {
        g_autoptr(JSCValue) result = jsc_value_function_call(compare_.get(), JSC_TYPE_VALUE, got,
                                                             JSC_TYPE_VALUE, expected, G_TYPE_NONE);
        g_autofree char* text = jsc_value_to_string(result);
        return text;
    }

    // A text given as `bytes` reaches the page as the string `source` evaluates to, and as the
    // JSON path gave it.
    void expect_text(const std::string& bytes, const char* source) {
        g_autoptr(JSCValue) got = qlr::shell::page_value(context_.get(), bytes);
        g_autoptr(JSCValue) expected = evaluate(source);
        g_autoptr(JSCValue) before = through_json(context_.get(), bytes);
        EXPECT_EQ(compare(got, expected), "same") << source;
        EXPECT_EQ(compare(got, before), "same") << source;
    }

    // The value of a script in the same context.
    JSCValue* evaluate(const char* source) {
        return jsc_context_evaluate(context_.get(), source, -1);
    }

    qlr::shell::gobject_ptr<JSCContext> context_{jsc_context_new()};
    qlr::shell::gobject_ptr<JSCValue> compare_{evaluate(R"((got, expected) => {
        if (typeof got !== typeof expected) return `a ${typeof got} for a ${typeof expected}`;
        if (typeof got !== "string") {
            const [a, b] = [JSON.stringify(got), JSON.stringify(expected)];
            return a === b ? "same" : `${a} for ${b}`;
        }
        if (got === expected) return "same";
        let i = 0;
        while (i < got.length && got.charCodeAt(i) === expected.charCodeAt(i)) ++i;
        return `length ${got.length} for ${expected.length}, first difference at ${i}: ` +
            `${got.charCodeAt(i)} for ${expected.charCodeAt(i)}`;
    })")};
};

TEST_F(page_value_test, a_text_is_the_same_string_as_the_engine_writes_it) {
    const std::pair<std::string, const char*> texts[] = {
        {"", R"("")"},
        {"plain budget text ✓", R"("plain budget text ✓")"},
        {"a\0b\0"s, R"("a\0b\0")"},
        {"\0"s, R"("\0")"},
        {"\"\\\n\t\x1f/{\"a\":[1]}", R"("\"\\\n\t\x1f/{\"a\":[1]}")"},
        {"\u2028\u2029", R"("\u2028\u2029")"},
        {"café é ÿ", R"("café é ÿ")"},
        {"– 李 😀 \U0010FFFF", R"("– 李 \ud83d\ude00 \udbff\udfff")"},
        {"\uFEFFbudget", R"("\ufeffbudget")"}, // a byte order mark stays
        {"\uFFFD\uFFFE\uFFFF", R"("\ufffd\ufffe\uffff")"},
    };
    for (const auto& [bytes, source] : texts)
        expect_text(bytes, source);
}

TEST_F(page_value_test, megabytes_of_every_character_are_the_same_string_as_through_json) {
    expect_text(every_character(), R"((() => {
        const parts = [];
        for (let c = 0; c <= 0x10ffff; ++c) if (c < 0xd800 || c > 0xdfff) parts.push(String.fromCodePoint(c));
        return parts.join("");
    })())");
}

TEST_F(page_value_test, a_text_that_is_not_utf8_gets_the_replacement_character_as_before) {
    // A path from the file dialog is the file system's bytes, which need not be UTF-8.
    const std::pair<std::string, const char*> texts[] = {
        {"/home/ann/caf\xe9.qlr", R"("/home/ann/caf\ufffd.qlr")"},
        {"a\xff", R"("a\ufffd")"},
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"}, // a surrogate's bytes
        {"\0\xc3"s, R"("\0\ufffd")"},
    };
    for (const auto& [bytes, source] : texts)
        expect_text(bytes, source);
}

TEST_F(page_value_test, other_answers_are_what_the_engine_parses_of_their_json) {
    const std::pair<ordered_json, const char*> answers[] = {
        {nullptr, "null"},
        {true, "true"},
        {false, "false"},
        {0, "0"},
        {-1.5, "-1.5"},
        {9007199254740993ULL, "9007199254740992"},
        {ordered_json::array(), "[]"},
        {ordered_json::array({"a\0b"s, 1, nullptr}), R"(["a\0b", 1, null])"},
        {{{"name", "Plan__2026-01-02_030405006.qlr"}, {"size", 10}, {"modified", 1.7e12}},
         R"(({name: "Plan__2026-01-02_030405006.qlr", size: 10, modified: 1.7e12}))"},
        {{{"z", "caf\xe9"}, {"a", {{"b", "\u2028"}}}}, R"(({z: "caf\ufffd", a: {b: "\u2028"}}))"},
    };
    for (const auto& [answer, source] : answers) {
        g_autoptr(JSCValue) got = qlr::shell::page_value(context_.get(), answer);
        g_autoptr(JSCValue) expected = evaluate(source);
        EXPECT_EQ(compare(got, expected), "same") << source;
    }
}

} // namespace
