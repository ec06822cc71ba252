// Ownership of GObjects held beyond one function (locals use g_autoptr).
#pragma once

#include <glib-object.h>
#include <memory>

namespace qlr::shell {

struct gobject_unref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};

template <typename T>
using gobject_ptr = std::unique_ptr<T, gobject_unref>;

} // namespace qlr::shell
