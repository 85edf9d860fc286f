#include "RemoteSurfaceModel/Presentation/VeskControllerWebsite.hpp"

#include <cstdio>
#include <cstdlib>

#ifndef VESK_PRODUCT_PAGE_URL
#error "VESK_PRODUCT_PAGE_URL must be set by the build"
#endif

namespace vesk::VeskControllerWebsite {

const std::string& productPageURL() {
    static const std::string url = [] {
        const std::string text = VESK_PRODUCT_PAGE_URL;
        // The page opens in a browser: only an https address may be built in.
        if (text.rfind("https://", 0) != 0 || text.size() <= 8) {
            std::fprintf(stderr, "VeskController: the product page address is not an https URL\n");
            std::abort();
        }
        return text;
    }();
    return url;
}

}  // namespace vesk::VeskControllerWebsite
