#pragma once

#include "platform/Clock.h"

namespace trelin::platform {

class LocalClock : public Clock {
public:
    LocalDate today() override;
};

} // namespace trelin::platform
