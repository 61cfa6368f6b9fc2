#pragma once

class QWidget;

namespace velmora {

// Visits the text boxes (QLineEdit, QPlainTextEdit) and UsrText controls of form in the order
// they were created, containers depth first (the children() order: raise() and lower() change it). The first one whose dynamic property "Tag" is exactly
// "1" and whose text is empty is reported ("必填项,不允许为空!") and given the focus; the result
// is then false. A text of blanks is not empty. The inner boxes of other controls (a UsrText's,
// a combo box's, a date field's) are not text boxes of the form.
bool CheckRequiredFields(QWidget *form);

}  // namespace velmora
