/*
 * Answers the web view's requests for the page's own origin with the embedded files. The path is
 * taken from the request's URI and looked up with read_page_file; a foreign URI or an unknown path
 * gets a plain 404. Both outcomes leave through the same function, so the 404 carries the content
 * policy header as well. serve_page has to run on a context before a page of this scheme is loaded
 * in it.
 */
#include "shell/scheme.hpp"

#include "shell/content_policy.hpp"
#include "shell/page_files.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <optional>
#include <string>

namespace qlr::shell {
namespace {

// The path of a URI of the page's origin, without query or fragment; nothing for another origin.
std::optional<std::string> page_path(const char* uri) {
    g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    // A URI without a host gives a null host here; g_strcmp0 accepts null and reports it as
    // different.
    if (!parsed || g_strcmp0(g_uri_get_scheme(parsed), page_scheme) != 0 ||
        g_strcmp0(g_uri_get_host(parsed), page_host) != 0)
        return std::nullopt;
    // GLib hands the path over percent-decoded, as no flag asks for the encoded form: "/a%20b.png"
    // arrives as "/a b.png".
    std::string path = g_uri_get_path(parsed);
    return path == "/" ? "/index.html" : path;
}

void finish(WebKitURISchemeRequest* request, int status, const char* reason, const char* type,
            GBytes* body) {
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(body);
    g_autoptr(WebKitURISchemeResponse) response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(response, status, reason);
    webkit_uri_scheme_response_set_content_type(response, type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", content_policy);
    webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer) {
    const auto path = page_path(webkit_uri_scheme_request_get_uri(request));
    auto bytes = path ? read_page_file(*path) : std::nullopt;
    if (!bytes) {
        // 9 is the length of "Not found" without its closing NUL.
        g_autoptr(GBytes) none = g_bytes_new_static("Not found", 9);
        return finish(request, 404, "Not Found", "text/plain", none);
    }
    // The bytes move to the heap and are deleted with the last reference to the GBytes, because
    // the response stream can be read after this handler has returned.
    auto* owned = new std::string(std::move(*bytes));
    g_autoptr(GBytes) body = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer s) { delete static_cast<std::string*>(s); },
        owned);
    finish(request, 200, "OK", content_type(*path).data(), body);
}

} // namespace

std::string page_uri(std::string_view path) {
    return std::string(page_scheme) + "://" + page_host + "/" + std::string(path);
}

bool is_page_uri(std::string_view uri) {
    return uri.starts_with(page_uri(""));
}

void serve_page(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, page_scheme, on_page_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme);
}

} // namespace qlr::shell
