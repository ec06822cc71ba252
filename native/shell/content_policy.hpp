// The security policy sent with every response of the page's origin. The markup declares its own
// as well; a resource must pass both. The bridge is a message handler, not a connection, so the
// page may connect nowhere.
#pragma once

namespace qlr::shell {

inline constexpr const char* content_policy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "font-src 'self'; script-src 'self'; connect-src 'none'; object-src 'none'; "
    "base-uri 'none'; form-action 'none'; frame-src 'none'";

} // namespace qlr::shell
