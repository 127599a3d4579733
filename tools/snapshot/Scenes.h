#pragma once
// The view trees the snapshot tool can show. Each builds an offscreen frame; the images come
// from the resource folder set before (CBitmap::setResourceFolder).

class CFrame;

struct Scene {
    const char* name;
    const char* description;
    CFrame* (*build)();
};

// Null-terminated list.
const Scene* scenes();
const Scene* findScene(const char* name);

CFrame* buildLoopPlayerControls();
