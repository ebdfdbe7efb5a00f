#pragma once

class QObject;
class QWebEngineProfile;
class QWidget;

namespace vesk::web {

// What the web engine needs before the application object exists:
// Qt::AA_ShareOpenGLContexts with a global shared OpenGL context, set but
// not yet made, and our folder scheme (FolderScheme.h). Run as root, the
// engine is told to start without its sandbox (QTWEBENGINE_DISABLE_SANDBOX),
// which Chromium cannot use as root and without which it aborts the
// process. Call first thing in main(), before QApplication.
//
// The context is set so that neither Qt nor the web engine makes one while
// the application object is built: making it loads and compiles the GL
// driver (under Xvfb, Mesa's software renderer: ~90 ms and ~50 MiB), which
// a start with no web page on screen does not need. ensureWebEngine() makes
// it before the first thing that does.
void prepareApplication();

// Makes the shared OpenGL context on its first call, so web views and GL
// widgets share a context that exists. Call
// before the first web profile, page or view, and before any GL widget.
// GUI thread only; cheap after the first call. Without prepareApplication()
// (the engine made the context with the application) it does nothing.
void ensureWebEngine();

// ensureWebEngine(), then `parent`: for the base-class initialiser of a
// web view, which must not be built before the context exists.
[[nodiscard]] QWidget *webViewParent(QWidget *parent);

// A new web profile without a storage name (off the record, nothing on
// disk), after ensureWebEngine(). Every profile of the program is made here.
[[nodiscard]] QWebEngineProfile *newProfile(QObject *parent = nullptr);

} // namespace vesk::web
