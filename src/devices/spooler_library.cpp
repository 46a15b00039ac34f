/*
 * Loads the print spooler's client library at run time and hands out a table of its functions, so
 * the program needs no link to it and can start on a host that lacks it. The first get() does the
 * loading and later calls return the same result. It is all or nothing: one name not found gives
 * nullptr, as a missing library does.
 */
#include "spooler_library.h"

#include <dlfcn.h>

namespace kestralin {

namespace {

template <typename Function>
bool bind(void* library, const char* name, Function& function) {
    // The cast takes its type from the field, so nothing checks it against the library's real
    // signature.
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const SpoolerLibrary* load() {
    // RTLD_NOW makes unresolved symbols fail here, not in a later call; the handle stays open
    // because the table points into the library.
    void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static SpoolerLibrary cups;
    // The && stops at the first name not found, leaving later fields unset; the table is then
    // withheld.
    const bool complete = bind(library, "cupsCancelJob2", cups.cupsCancelJob2) &&
                          bind(library, "cupsCreateJob", cups.cupsCreateJob) &&
                          bind(library, "cupsDoRequest", cups.cupsDoRequest) &&
                          bind(library, "cupsEncryption", cups.cupsEncryption) &&
                          bind(library, "cupsFinishDocument", cups.cupsFinishDocument) &&
                          bind(library, "cupsFreeDests", cups.cupsFreeDests) &&
                          bind(library, "cupsGetNamedDest", cups.cupsGetNamedDest) &&
                          bind(library, "cupsGetOption", cups.cupsGetOption) &&
                          bind(library, "cupsServer", cups.cupsServer) &&
                          bind(library, "cupsStartDocument", cups.cupsStartDocument) &&
                          bind(library, "cupsUser", cups.cupsUser) &&
                          bind(library, "cupsWriteRequestData", cups.cupsWriteRequestData) &&
                          bind(library, "httpClose", cups.httpClose) &&
                          bind(library, "httpConnect2", cups.httpConnect2) &&
                          bind(library, "httpSetTimeout", cups.httpSetTimeout) &&
                          bind(library, "ippAddString", cups.ippAddString) &&
                          bind(library, "ippAddStrings", cups.ippAddStrings) &&
                          bind(library, "ippDelete", cups.ippDelete) &&
                          bind(library, "ippFindAttribute", cups.ippFindAttribute) &&
                          bind(library, "ippGetInteger", cups.ippGetInteger) &&
                          bind(library, "ippGetStatusCode", cups.ippGetStatusCode) &&
                          bind(library, "ippGetString", cups.ippGetString) &&
                          bind(library, "ippNewRequest", cups.ippNewRequest) &&
                          bind(library, "ippPort", cups.ippPort);
    return complete ? &cups : nullptr;
}

}  // namespace

const SpoolerLibrary* SpoolerLibrary::get() {
    // Initialised once, even with several threads calling; a nullptr is kept too, so a failed load
    // isn't tried again.
    static const SpoolerLibrary* const library = load();
    return library;
}

}  // namespace kestralin
