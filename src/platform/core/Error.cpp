/*
 * Stores each message twice, as QString and as UTF-8, so what() can return a pointer without
 * converting or throwing.
 */
#include "platform/core/Error.h"

namespace vesk {

VeskError::VeskError(QString message)
{
    setMessage(std::move(message));
}

void VeskError::setMessage(QString message)
{
    m_message = std::move(message);
    m_utf8 = m_message.toStdString();
}

const char *VeskError::what() const noexcept
{
    return m_utf8.c_str();
}

} // namespace vesk
