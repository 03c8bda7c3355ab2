// TrafficLight: stand-in, replaced by the lights' implementation.
#include "city/TrafficLight.h"

TrafficLight::TrafficLight(Scene*, const std::string&, const std::string&) {}
void TrafficLight::RegisterTuning(TuningControl&, const std::string&, const void*) {}
void TrafficLight::Update(float) {}
void TrafficLight::ShowCarLamps() {}
void YellowTrafficLight::Update(float) {}
