#pragma once

#include <QString>

#include <exception>
#include <string>

namespace vesk {

// Base of every area's error class. Each area has one enumeration of cases,
// each with its exact user-facing text; its exception class derives from this
// and returns that text from userMessage(). what() gives the same text in
// UTF-8 for logs and generic handlers.
class VeskError : public std::exception
{
public:
    VeskError() = default;
    explicit VeskError(QString message);
    ~VeskError() override = default;

    [[nodiscard]] virtual QString userMessage() const { return m_message; }
    [[nodiscard]] const char *what() const noexcept override;

protected:
    void setMessage(QString message);

private:
    QString m_message;
    std::string m_utf8;
};

} // namespace vesk
