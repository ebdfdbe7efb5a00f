#include "web/views/WebApplication.h"

#include "web/views/FolderScheme.h"

#include <QCoreApplication>

namespace vesk::web {

void prepareApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    registerFolderScheme();
}

} // namespace vesk::web
