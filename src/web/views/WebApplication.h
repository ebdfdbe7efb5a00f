#pragma once

namespace vesk::web {

// What the web engine needs before the application object exists: shared
// OpenGL contexts and our folder scheme (FolderScheme.h). Call first
// thing in main(), before QApplication.
void prepareApplication();

} // namespace vesk::web
