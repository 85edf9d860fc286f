#pragma once

namespace vesk {

// A std::unique_ptr deleter that hands the pointer to a C library's own release function, e.g.
// std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>.
template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* p) const {
        Free(p);
    }
};

}  // namespace vesk
