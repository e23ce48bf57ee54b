// The actions that change a recording's comments: add one, add a list, delete a list,
// change a text, move one. The actions hold the comment objects, so undo and redo put the
// same objects back; each change is announced with its comments and the run's mode (0 the
// first Do, 2 a redo, 1 an undo).
#pragma once

#include <vector>

#include "messages/actions/actionbase.h"

namespace Trevo {

class AddComment final : public Action {
 public:
  // position: block form; one after the last sample position of the data becomes that one.
  AddComment(IAutoTrevoDoc *document, LONG channel, const ZEL::String &text, ULONGLONG position,
             DWORD kind, DWORD flags);
  STDMETHODIMP GetTypeId(LONG *id) override;
  // E_FAIL, no text, for an event comment or before Do made one.
  STDMETHODIMP GetDescription(IZELString **text) override;
  ITrevoComment *Comment() const { return m_comment; }
  ULONGLONG BlockPosition() const { return m_position; }

 private:
  bool DoImpl(bool &modified) override;
  bool UndoImpl(bool &modified) override;
  ZEL::String DescriptionImpl() override;
  LONG FlagsImpl() override { return 0x101; }
  ZEL::String NameImpl() override;

  Actions::ActionDocument m_doc;
  LONG m_channel;
  ZEL::String m_text;
  ULONGLONG m_position;
  DWORD m_kind;
  DWORD m_flags;
  CComPtr<ITrevoComment> m_comment;
};

class DeleteComments final : public Action {
 public:
  DeleteComments(IAutoTrevoDoc *document, std::vector<CComPtr<ITrevoComment>> comments);
  STDMETHODIMP GetTypeId(LONG *id) override;
  // E_FAIL when none of the comments is an ordinary one.
  STDMETHODIMP GetDescription(IZELString **text) override;

 private:
  bool DoImpl(bool &modified) override;
  bool UndoImpl(bool &modified) override;
  ZEL::String DescriptionImpl() override;
  LONG FlagsImpl() override { return 0x001; }
  ZEL::String NameImpl() override;

  Actions::ActionDocument m_doc;
  std::vector<CComPtr<ITrevoComment>> m_comments;
  std::vector<ITrevoComment *> m_pointers;
  BYTE m_firstRun = 1;
};

class SetCommentTextAction final : public Action {
 public:
  SetCommentTextAction(IAutoTrevoDoc *document, ITrevoComment *comment, const ZEL::String &text);
  STDMETHODIMP GetTypeId(LONG *id) override;
  STDMETHODIMP GetDescription(IZELString **text) override;

 private:
  bool DoImpl(bool &modified) override;
  bool UndoImpl(bool &modified) override;
  // Sets the text of the held comment where it now lies; false when it is not in the data.
  bool Apply(const ZEL::String &text, DWORD mode);
  ZEL::String DescriptionImpl() override;
  LONG FlagsImpl() override { return 0x201; }
  ZEL::String NameImpl() override;

  Actions::ActionDocument m_doc;
  CComPtr<ITrevoComment> m_comment;
  DWORD m_block = 0;
  DWORD m_index = 0;
  ZEL::String m_oldText;
  ZEL::String m_newText;
  BYTE m_firstRun = 1;
};

}  // namespace Trevo

class AddComments final : public Action {
 public:
  AddComments(IAutoTrevoDoc *document, DWORD count, ITrevoComment *const *comments);
  STDMETHODIMP GetTypeId(LONG *id) override;
  STDMETHODIMP GetDescription(IZELString **text) override;

 private:
  bool DoImpl(bool &modified) override;
  bool UndoImpl(bool &modified) override;
  ZEL::String DescriptionImpl() override;
  LONG FlagsImpl() override { return 0x101; }
  ZEL::String NameImpl() override;

  Actions::ActionDocument m_doc;
  std::vector<CComPtr<ITrevoComment>> m_comments;
  std::vector<ITrevoComment *> m_pointers;
  BYTE m_firstRun = 1;
};

class MoveCommentAction final : public Action {
 public:
  // to: a data position (record << 32 | tick).
  MoveCommentAction(IAutoTrevoDoc *document, ITrevoComment *comment, ULONGLONG to);
  STDMETHODIMP GetTypeId(LONG *id) override;
  STDMETHODIMP GetDescription(IZELString **text) override;

 private:
  bool DoImpl(bool &modified) override;
  bool UndoImpl(bool &modified) override;
  ZEL::String DescriptionImpl() override;
  LONG FlagsImpl() override { return 0x201; }
  ZEL::String NameImpl() override;

  Actions::ActionDocument m_doc;
  ULONGLONG m_to;
  ULONGLONG m_from = 0;
  CComPtr<ITrevoComment> m_comment;
  BYTE m_firstRun = 1;
};
