// A library named libcurl.so.4 that has none of libcurl's functions: what
// a program finds on a machine whose libcurl is broken or foreign.
extern "C" int velmora_not_libcurl() {
    return 0;
}
