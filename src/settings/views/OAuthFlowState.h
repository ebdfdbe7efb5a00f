#pragma once

// The provider page's sign-in state. Idle: not in progress, no error, no
// running sign-in, no device code, no paste awaited. The running sign-in is
// its service: cancelling the service ends the flow with
// OAuthError::cancelled(), which the page takes for the cancellation.

#include "VeskAI/OAuthService.h"

#include <QPointer>
#include <QString>

#include <optional>

namespace vesk {

struct OAuthFlowState
{
    bool isInProgress = false;
    std::optional<QString> error;
    QPointer<ai::OAuthService> task;
    std::optional<ai::DeviceCodeResponse> deviceCode;
    // A browser sign-in still reads one pasted redirect address.
    bool awaitsManualInput = false;

    [[nodiscard]] bool isIdle() const { return !isInProgress && !error && !task && !deviceCode && !awaitsManualInput; }
};

} // namespace vesk
