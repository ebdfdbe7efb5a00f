#include "documents/WebPageNotifications.h"

namespace vesk {

WebPageNotifications &WebPageNotifications::shared()
{
    static WebPageNotifications *centre = new WebPageNotifications; // lives for the process
    return *centre;
}

} // namespace vesk
