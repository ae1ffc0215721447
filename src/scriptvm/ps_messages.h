// Messages of the script compiler and its preprocessor.
#pragma once

#include <string>

enum class TPSMessageKind { Error, Warning, Hint };

enum class TPSErrorCode {
  None,
  // errors
  UnknownIdentifier, IdentifierExpected, CommentError, StringError, CharError, SyntaxError,
  UnexpectedEndOfFile, SemicolonExpected, BeginExpected, PeriodExpected, DuplicateIdentifier,
  ColonExpected, UnknownType, CloseRoundExpected, TypeMismatch, InternalError,
  AssignmentExpected, ThenExpected, DoExpected, NoResult, OpenRoundExpected, CommaExpected,
  ToExpected, IsExpected, OfExpected, CloseBlockExpected, VariableExpected, StringExpected,
  EndExpected, UnSetLabel, NotInLoop, InvalidJump, OpenBlockExpected, WriteOnlyProperty,
  ReadOnlyProperty, ClassTypeExpected, CustomError, DivideByZero, MathError,
  UnsatisfiedForward, ForwardParameterMismatch, InvalidNumberOfParameters, ConstantExpected,
  OrdinalExpected, OutOfRange, NotSupported, TooDeep, UnknownDirective, IncludeNotFound,
  IncludeTooDeep, ConditionalError, NumberError,
  // warnings
  FunctionResultNotSet, VariableNotUsed_Warning,
  // hints
  VariableNotUsed,
};

struct TPSCompilerMessage {
  TPSMessageKind kind = TPSMessageKind::Error;
  TPSErrorCode code = TPSErrorCode::None;
  std::string param;      // the message's own text (names, details)
  std::string fileName;   // "" for the main text
  int pos = 0;            // 0-based offset in the file's text
  int row = 1, col = 1;   // 1-based

  // The message text without position: "Unknown identifier 'FOO'".
  std::string ShortText() const;
  // Full form: "[Error] file(3:7): Unknown identifier 'FOO'".
  std::string Text() const;
};
