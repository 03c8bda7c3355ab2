// The texts of the application error codes that CD3DApplication::ShowErrorMessage shows.
#pragma once

#include <string>
#include <windows.h>

struct ApplicationErrorText
{
    std::string text; // English; also the translation key when translated is set
    bool translated;  // whether the text passes through the application's Translate
};

// The code's text (the generic text for codes outside the table), addresses included.
ApplicationErrorText GetApplicationErrorText(HRESULT hr);

// The sentence that closes every error box, before translation.
extern const char kErrorClosingSentence[];
