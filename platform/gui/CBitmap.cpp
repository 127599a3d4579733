#include "platform/gui/CBitmap.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/cairo/CairoCanvas.h"

namespace {

std::string& resourceFolder() {
    static std::string folder = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&resourceFolder), &info) == 0 || info.dli_fname == nullptr)
            return std::string();
        std::string path = info.dli_fname;
        size_t slash = path.rfind('/');
        if (slash == std::string::npos) return std::string();
        return path.substr(0, slash) + "/../Resources";
    }();
    return folder;
}

void reportMissing(long id, const std::string& path) {
    static std::set<long> reported;
    if (reported.insert(id).second) fprintf(stderr, "Image resource %ld not found (%s)\n", id, path.c_str());
}

}  // namespace

CBitmap::CBitmap(long resourceId) : resourceId_(resourceId) {
    char name[32];
    snprintf(name, sizeof name, "/bmp%05ld.png", resourceId);
    std::string path = resourceFolder() + name;
    pixels_.reset(CairoCanvas::loadPng(path.c_str()));
    if (!pixels_->isValid()) reportMissing(resourceId, path);
}

CBitmap::CBitmap(int width, int height) : pixels_(new CairoCanvas(width, height)) {}

CBitmap::~CBitmap() = default;

int CBitmap::getWidth() const {
    return pixels_->isValid() ? pixels_->width() : 0;
}
int CBitmap::getHeight() const {
    return pixels_->isValid() ? pixels_->height() : 0;
}
bool CBitmap::isLoaded() const {
    return pixels_->isValid();
}

CairoCanvas* CBitmap::canvas() {
    keyed_.reset();  // the caller may draw into it
    return pixels_.get();
}

void CBitmap::setTransparentColor(const CColor& color) {
    transparentColor_ = color;
    keyed_.reset();
}

CairoCanvas* CBitmap::keyed() {
    if (!keyed_) {
        keyed_ = std::make_unique<CairoCanvas>(pixels_->width(), pixels_->height());
        keyed_->blit(*pixels_, CRect(0, 0, pixels_->width(), pixels_->height()), CPoint());
        keyed_->keyOut(transparentColor_);
    }
    return keyed_.get();
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset) {
    if (context == nullptr || !isLoaded()) return;
    context->blitCanvas(*pixels_, rect, offset, 255);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset) {
    if (context == nullptr || !isLoaded()) return;
    context->blitCanvas(*keyed(), rect, offset, 255);
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset,
                             unsigned char alpha) {
    if (context == nullptr || !isLoaded()) return;
    context->blitCanvas(*keyed(), rect, offset, alpha);
}

void CBitmap::setResourceFolder(const char* folder) {
    resourceFolder() = folder ? folder : "";
}
const char* CBitmap::getResourceFolder() {
    return resourceFolder().c_str();
}
