// Linked into every DLL we build. Each DLL carries its own copy of the statically linked C++
// runtime, whose emergency exception pool (18,944 bytes, allocated when the DLL is loaded) the
// runtime never frees: a host that loads and frees a DLL again and again, as every capture
// instance does with the encoder and mask libraries, would keep one pool per load. The pool is
// freed here when the DLL is unloaded, after the last code that could throw has run. The weak
// reference leaves the pool out of a DLL that would not link it otherwise.
namespace __gnu_cxx {
__attribute__((weak)) void __freeres() noexcept;  // libstdc++: frees the emergency exception pool
}

namespace {

__attribute__((destructor)) void ReleaseRuntimePool() {
    if (__gnu_cxx::__freeres) __gnu_cxx::__freeres();
}

}  // namespace
