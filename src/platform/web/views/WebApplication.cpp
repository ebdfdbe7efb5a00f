/*
 * Turns on OpenGL context sharing, which Qt requires before the application object is constructed.
 */
#include "platform/web/views/WebApplication.h"

#include <QCoreApplication>

namespace vesk::web {

void prepareApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace vesk::web
