// Element and attribute-list declarations of the internal subset: parsed for
// their syntax; attribute definitions are reported to the declaration
// handler. Content particles nest without native recursion (the group
// states live in `particleStates`). Covered by tests/xml/test_dtd.cpp.

#include "xml/readerstate_p.h"

using namespace ZnXmlPrivate;

namespace {

// Recognises ELEMENT and ATTLIST declarations with table-driven state machines that can stop when
// input runs out and go on later. A parser sorts the current character into an input class, looks
// up the next state and runs that state's action. A caller records its state after its callee has,
// so resuming restores the caller first and then continues the callee. parseElementDecl hands
// element content to parseContentParticle, and parseAttlistDecl hands types to parseAttType.
// Results travel in members such as nameBuffer, textBuffer and the attlist fields. Err is
// negative, so it must be caught before it can index a table.
constexpr std::int8_t Err = -1;

} // namespace

// Returns true once the closing '>' is consumed. On entry cur must be the 'L' of the keyword,
// because the Start row accepts nothing else and the literal matched is LEMENT. For LEMENT a
// (#PCDATA|b)*> the states run Keyword, Space1, Name, Space2, ContentOpen, Mixed, MixedBar,
// MixedName, MixedNameClose, SpaceEnd, Done.
bool ZnXmlSimpleReaderState::parseElementDecl()
{
    enum : std::int8_t {
        Start,
        Keyword,
        Space1,
        Name,
        Space2,
        Empty,
        Any,
        ContentOpen,
        Mixed,
        MixedSpace,
        MixedClose,
        MixedBar,
        MixedName,
        MixedNameSpace,
        // Reached when at least one name followed #PCDATA. Its row takes only '*', so (#PCDATA|b)
        // has to end in )*, whereas MixedClose also lets a plain (#PCDATA) end without the star.
        MixedNameClose,
        Children,
        Occurrence,
        SpaceEnd,
        Done
    };
    // 'A', 'E' and 'L' have classes of their own because they select ANY, EMPTY and the keyword.
    // After Space1 they lead to Name like other letters, so an element may still be called A or
    // EMPTY.
    enum { InSpace, InGt, InBar, InLParen, InRParen, InHash, InQuestion, InStar, InPlus, InA, InE, InL, InOther };
    // Rows follow the order of the state enum and columns that of the input enum, so a state or
    // class added there needs its row or column at the same position here. Done has no row,
    // because the loop returns before looking it up.
    static constexpr std::int8_t table[18][13] = {
        //                     space        '>'   '|'       '('          ')'             '#'    '?'         '*' '+' 'A'
        //                     'E'        'L'        other
        /* Start          */ {Err, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err, Keyword, Err},
        /* Keyword        */ {Space1, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err},
        /* Space1         */ {Err, Err, Err, Err, Err, Err, Err, Err, Err, Name, Name, Name, Name},
        /* Name           */ {Space2, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err},
        /* Space2         */ {Err, Err, Err, ContentOpen, Err, Err, Err, Err, Err, Any, Empty, Err, Err},
        /* Empty          */ {SpaceEnd, Done, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err},
        /* Any            */ {SpaceEnd, Done, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err},
        /* ContentOpen    */
        {Err, Err, Err, Children, Children, Mixed, Err, Err, Err, Children, Children, Children, Children},
        /* Mixed          */ {MixedSpace, Err, MixedBar, Err, MixedClose, Err, Err, Err, Err, Err, Err, Err, Err},
        /* MixedSpace     */ {Err, Err, MixedBar, Err, MixedClose, Err, Err, Err, Err, Err, Err, Err, Err},
        /* MixedClose     */ {SpaceEnd, Done, Err, Err, Err, Err, Err, SpaceEnd, Err, Err, Err, Err, Err},
        /* MixedBar       */ {Err, Err, Err, Err, Err, Err, Err, Err, Err, MixedName, MixedName, MixedName, MixedName},
        /* MixedName      */
        {MixedNameSpace, Err, MixedBar, Err, MixedNameClose, Err, Err, Err, Err, Err, Err, Err, Err},
        /* MixedNameSpace */ {Err, Err, MixedBar, Err, MixedNameClose, Err, Err, Err, Err, Err, Err, Err, Err},
        /* MixedNameClose */ {Err, Err, Err, Err, Err, Err, Err, SpaceEnd, Err, Err, Err, Err, Err},
        /* Children       */
        {SpaceEnd, Done, Err, Err, Err, Err, Occurrence, Occurrence, Occurrence, Err, Err, Err, Err},
        /* Occurrence     */ {SpaceEnd, Done, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err},
        /* SpaceEnd       */ {Err, Done, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err},
    };
    int state;
    if (resuming()) {
        // The saved state is the one whose action was interrupted. resumeInner finishes that
        // action first; only then does the loop classify the next character. If the inner call
        // stops again, the same state is recorded once more.
        state = popFrame();
        bool inner;
        if (!resumeInner(&inner))
            return recordSuspension(FnElementDecl, state);
    } else {
        state = Start;
    }
    for (;;) {
        // Tested before atEnd, so a declaration whose '>' is the last character available
        // completes instead of waiting for more input.
        if (state == Done)
            return true;
        if (atEnd())
            return suspendAtEnd(FnElementDecl, state);
        int input;
        switch (cur) {
        case u' ':
        case u'\t':
        case u'\n':
        case u'\r':
            input = InSpace;
            break;
        case u'>':
            input = InGt;
            break;
        case u'|':
            input = InBar;
            break;
        case u'(':
            input = InLParen;
            break;
        case u')':
            input = InRParen;
            break;
        case u'#':
            input = InHash;
            break;
        case u'?':
            input = InQuestion;
            break;
        case u'*':
            input = InStar;
            break;
        case u'+':
            input = InPlus;
            break;
        case u'A':
            input = InA;
            break;
        case u'E':
            input = InE;
            break;
        case u'L':
            input = InL;
            break;
        case u'%':
            // A reference inside a declaration of external text counts as
            // whitespace; skipWhitespace reads its text.
            input = peInMarkup ? InSpace : InOther;
            break;
        default:
            input = InOther;
            break;
        }
        state = table[state][input];
        bool ok = true;
        switch (state) {
        case Err:
            return reportError("unexpected character");
        case Keyword:
            // Classifying a character does not consume it, so the literal starts with the letter
            // that selected the state.
            setLiteral(u"LEMENT");
            ok = matchLiteral();
            break;
        case Empty:
            setLiteral(u"EMPTY");
            ok = matchLiteral();
            break;
        case Any:
            setLiteral(u"ANY");
            ok = matchLiteral();
            break;
        case Mixed:
            setLiteral(u"#PCDATA");
            ok = matchLiteral();
            break;
        case Space1:
        case Space2:
        case MixedSpace:
        case MixedNameSpace:
            // The whole run of whitespace goes here, which is why the rows of these states treat a
            // further space as an error.
            ok = skipWhitespace();
            break;
        case Name:
        case MixedName:
            nameIntoReference = false;
            ok = parseName();
            break;
        case SpaceEnd:
            // A space and the '*' of a mixed model both lead here, so one character is stepped
            // over before the optional whitespace. After a suspension only skipWhitespace is
            // continued; the advance is not repeated.
            if (cur != u'%') // a reference, when '%' counts as whitespace
                advance();
            ok = skipWhitespace();
            break;
        case ContentOpen:
        case MixedBar:
            // Steps over '(' or '|' and then allows whitespace, so ( #PCDATA | b )* is accepted.
            // cur ends on the character that decides between mixed and element content, or on the
            // next name.
            advance();
            ok = skipWhitespace();
            break;
        case Children:
            // ContentOpen has already consumed the '(' and this call consumes the matching ')', so
            // afterwards only an occurrence mark, whitespace or '>' is accepted. An empty () also
            // comes here and is refused by the particle parser's Start row.
            ok = parseContentParticle();
            break;
        default: // MixedClose, MixedNameClose, Occurrence, Done
            advance();
            break;
        }
        if (!ok)
            return recordSuspension(FnElementDecl, state);
    }
}

// Parses the inside of a group whose '(' the caller has consumed, up to and including its ')'. For
// (a|b),c) the outer entry goes through GroupOpen to Inner and a second entry reads a|b). Once
// that one is Done, the outer entry takes ',' and c and ends at the last ')'. Nesting depth
// therefore costs vector entries, not call stack.
bool ZnXmlSimpleReaderState::parseContentParticle()
{
    enum : std::int8_t { Start, GroupOpen, Inner, AfterParticle, Separator, Name, Done };
    enum { InSpace, InLParen, InRParen, InQuestion, InStar, InPlus, InBar, InComma, InOther };
    // An occurrence mark is accepted only directly after a name or a nested group. In a ?, the
    // space leads to AfterParticle, whose row refuses '?'; a? followed by a space is fine.
    static constexpr std::int8_t table[6][9] = {
        /* Start         */ {Err, GroupOpen, Err, Err, Err, Err, Err, Err, Name},
        /* GroupOpen     */ {Err, Inner, Err, Err, Err, Err, Err, Err, Inner},
        /* Inner         */
        {AfterParticle, Err, Done, AfterParticle, AfterParticle, AfterParticle, Separator, Separator, Err},
        /* AfterParticle */ {Err, Err, Done, Err, Err, Err, Separator, Separator, Err},
        /* Separator     */ {Err, GroupOpen, Err, Err, Err, Err, Err, Err, Name},
        /* Name          */
        {AfterParticle, Err, Done, AfterParticle, AfterParticle, AfterParticle, Separator, Separator, Err},
    };
    // Each entry of particleStates is one nested call; the outermost is first.
    if (resuming()) {
        // The popped value is dropped, since 0 is always recorded here. The real position survives
        // in particleStates and particleSeparators, which must stay untouched between suspension
        // and resumption.
        popFrame();
        bool inner;
        if (!resumeInner(&inner))
            return recordSuspension(FnContentParticle, 0);
        // The loop calls back() without a check, which is undefined on an empty vector, so a
        // resumption with no saved entries is turned into an error first.
        if (particleStates.empty())
            return reportError("internal error: no content particle to resume");
    } else {
        // A call that ended in an error leaves its entries in place, so a new content model has to
        // clear them before adding the outermost one.
        particleStates.clear();
        particleStates.push_back(Start);
        particleSeparators.assign(1, 0);
    }
    for (;;) {
        // A reference into the vector: assigning to it updates the saved entry directly. The push
        // and pop below can invalidate it, so it is not used after them and is fetched again on
        // each pass.
        std::int8_t &state = particleStates.back();
        if (state == Done) {
            // Both vectors are popped together, as they are pushed together, so the last separator
            // belongs to the last state.
            particleStates.pop_back();
            particleSeparators.pop_back();
            if (particleStates.empty())
                return true;
            continue; // the enclosing call goes on in its Inner state
        }
        if (atEnd())
            return suspendAtEnd(FnContentParticle, 0);
        int input;
        switch (cur) {
        case u' ':
        case u'\t':
        case u'\n':
        case u'\r':
            input = InSpace;
            break;
        case u'(':
            input = InLParen;
            break;
        case u')':
            input = InRParen;
            break;
        case u'?':
            input = InQuestion;
            break;
        case u'*':
            input = InStar;
            break;
        case u'+':
            input = InPlus;
            break;
        case u'|':
            input = InBar;
            break;
        case u',':
            input = InComma;
            break;
        default:
            input = InOther;
            break;
        }
        state = table[state][input];
        switch (state) {
        case Err:
            return reportError("unexpected character");
        case Separator:
            // A group is a choice or a sequence, not both.
            if (strict) {
                // Zero means that this group has had no separator yet. In a,b|c the ',' is stored
                // first, and the '|' then differs and is an error. In a,(b|c) the nested group has
                // its own entry, so both are allowed. The check has to come before advance, while
                // cur is still the separator.
                char16_t &separator = particleSeparators.back();
                if (separator && separator != cur)
                    return reportError("mixed separators in content model");
                separator = cur;
            }
            [[fallthrough]];
        case GroupOpen:
        case AfterParticle:
            advance();
            if (!skipWhitespace())
                return recordSuspension(FnContentParticle, 0);
            break;
        case Inner:
            // The current entry already holds Inner, where it goes on once the nested group is
            // finished. Nothing is consumed here: the new entry classifies the same character
            // again from Start.
            particleStates.push_back(Start);
            particleSeparators.push_back(0);
            break;
        case Name:
            nameIntoReference = false;
            if (!parseName())
                return recordSuspension(FnContentParticle, 0);
            break;
        case Done:
            // Consumes the ')' of this entry's group. The next pass removes the entry before it
            // looks for more input.
            advance();
            break;
        default:
            break;
        }
    }
}

// Reads one element name and then any number of attribute definitions, returning true after '>'.
// In ATTLIST a b CDATA #IMPLIED> the states after the element name are Space2, AttributeName,
// Space3, Type, Space4, Hash, Implied, Space5, Done. A further definition loops from Space5 back
// to AttributeName. A declaration with no definitions is accepted too.
bool ZnXmlSimpleReaderState::parseAttlistDecl()
{
    enum : std::int8_t {
        Start,
        Keyword,
        Space1,
        ElementName,
        Space2,
        AttributeName,
        Space3,
        Type,
        Space4,
        Hash,
        Required,
        Implied,
        Fixed,
        DefaultValue,
        Space5,
        Done
    };
    enum { InSpace, InGt, InHash, InA, InI, InF, InR, InOther };
    static constexpr std::int8_t table[15][8] = {
        /* Start         */ {Err, Err, Err, Keyword, Err, Err, Err, Err},
        /* Keyword       */ {Space1, Err, Err, Err, Err, Err, Err, Err},
        /* Space1        */ {Err, Err, Err, ElementName, ElementName, ElementName, ElementName, ElementName},
        /* ElementName   */
        {Space2, Done, AttributeName, AttributeName, AttributeName, AttributeName, AttributeName, AttributeName},
        /* Space2        */
        {Err, Done, AttributeName, AttributeName, AttributeName, AttributeName, AttributeName, AttributeName},
        /* AttributeName */ {Space3, Err, Err, Err, Err, Err, Err, Err},
        /* Space3        */ {Err, Type, Type, Type, Type, Type, Type, Type},
        /* Type          */ {Space4, Err, Err, Err, Err, Err, Err, Err},
        /* Space4        */
        {Err, DefaultValue, Hash, DefaultValue, DefaultValue, DefaultValue, DefaultValue, DefaultValue},
        /* Hash          */ {Err, Err, Err, Err, Implied, Fixed, Required, Err},
        /* Required      */ {Space5, Space5, Err, Err, Err, Err, Err, Err},
        /* Implied       */ {Space5, Space5, Err, Err, Err, Err, Err, Err},
        /* Fixed         */ {Space4, Err, Err, Err, Err, Err, Err, Err},
        /* DefaultValue  */ {Space5, Space5, Err, Err, Err, Err, Err, Err},
        /* Space5        */
        {Err, Done, AttributeName, AttributeName, AttributeName, AttributeName, AttributeName, AttributeName},
    };
    int state;
    // Saves the result of a finished state before a later parseName or parseAttValue can overwrite
    // the shared buffers; a NOTATION type, for one, parses further names. It can run twice for one
    // state, once before suspending at the end of input and again on resuming, so it must remain
    // harmless to repeat.
    auto post = [&]() {
        if (state == ElementName) {
            attlistElementName = nameBuffer.copy();
        } else if (state == AttributeName) {
            attlistAttributeName = nameBuffer.copy();
            // Cleared for each new attribute, because attlistDefault keeps its old text. After b
            // CDATA "x" c CDATA #IMPLIED, the definition of c still finds x there, and only this
            // flag tells that c has no default.
            attlistHasDefault = false;
        } else if (state == DefaultValue) {
            attlistDefault = textBuffer.copy();
            attlistHasDefault = true;
        }
    };
    if (resuming()) {
        state = popFrame();
        bool inner;
        if (!resumeInner(&inner))
            return recordSuspension(FnAttlistDecl, state);
        // The interrupted action has only now finished, so its result is collected here; the call
        // at the end of the loop was skipped when the parser suspended.
        post();
    } else {
        state = Start;
    }
    for (;;) {
        if (state == Done)
            return true;
        if (atEnd())
            return suspendAtEnd(FnAttlistDecl, state);
        int input;
        switch (cur) {
        case u' ':
        case u'\t':
        case u'\n':
        case u'\r':
            input = InSpace;
            break;
        case u'>':
            input = InGt;
            break;
        case u'#':
            input = InHash;
            break;
        case u'A':
            input = InA;
            break;
        case u'I':
            input = InI;
            break;
        case u'F':
            input = InF;
            break;
        case u'R':
            input = InR;
            break;
        case u'%':
            // A reference inside a declaration of external text counts as
            // whitespace; skipWhitespace reads its text.
            input = peInMarkup ? InSpace : InOther;
            break;
        default:
            input = InOther;
            break;
        }
        state = table[state][input];
        bool ok = true;
        switch (state) {
        case Err:
            return reportError("letter is expected");
        case Keyword:
            setLiteral(u"ATTLIST");
            ok = matchLiteral();
            break;
        case Space1:
        case Space2:
        case Space3:
        case Space4:
            ok = skipWhitespace();
            break;
        case ElementName:
        case AttributeName:
            // Cleared before parseName, whose result post() then takes from nameBuffer.
            nameIntoReference = false;
            ok = parseName();
            break;
        case Type:
            ok = parseAttType();
            break;
        case Hash:
        case Done:
            advance();
            break;
        case Required:
            setLiteral(u"REQUIRED");
            ok = matchLiteral();
            break;
        case Implied:
            setLiteral(u"IMPLIED");
            ok = matchLiteral();
            break;
        // Unlike REQUIRED and IMPLIED, this keyword does not complete the definition: its row
        // leads back to Space4, where the quoted value is read as DefaultValue.
        case Fixed:
            setLiteral(u"FIXED");
            ok = matchLiteral();
            break;
        case DefaultValue:
            ok = parseAttValue();
            break;
        case Space5:
            // Every completed definition passes through here exactly once, even when '>' follows
            // directly: the table maps '>' to Space5 first, nothing is skipped, and the next pass
            // takes the same '>' to Done. If skipWhitespace suspends, resuming continues after the
            // recording, so the attribute is not reported twice.
            recordAttributeDecl();
            if (declHnd && !declHnd->attributeDecl(attlistElementName, attlistAttributeName, ZnString(u""),
                                                   ZnString(u""), ZnString(u"")))
                return handlerStop(declHnd);
            ok = skipWhitespace();
            break;
        default:
            break;
        }
        if (!ok)
            return recordSuspension(FnAttlistDecl, state);
        post();
    }
}

// Matches keywords by their shared beginnings, so it never has to step back: IDREFS is ID, then
// REF, then S, and ENTITIES is ENTIT, then IES. After a keyword it returns with cur on the
// following character, which the caller requires to be whitespace; IDX therefore stops after ID
// and fails in the Type row of parseAttlistDecl.
bool ZnXmlSimpleReaderState::parseAttType()
{
    enum : std::int8_t {
        Start,
        Cdata,
        Id,
        IdRef,
        IdRefs,
        Entit,
        Entity,
        Entities,
        N,
        Nmtoken,
        Nmtokens,
        Notation,
        NotationSpace,
        NotationOpen,
        NotationName,
        NotationNameSpace,
        EnumOpen,
        EnumToken,
        EnumTokenSpace,
        Close,
        Done
    };
    enum { InSpace, InLParen, InRParen, InBar, InC, InE, InI, InM, InN, InO, InR, InS, InY, InOther };
    // Short name to keep the rows readable. A row filled with D is a complete keyword: whatever
    // comes next ends the type and is left for the caller to judge.
    constexpr std::int8_t D = Done;
    static constexpr std::int8_t table[19][14] = {
        //                        space  '('   ')'  '|'  'C'    'E'    'I'       'M'      'N'  'O'       'R'    'S' 'Y'
        //                        other
        /* Start             */ {Err, EnumOpen, Err, Err, Cdata, Entit, Id, Err, N, Err, Err, Err, Err, Err},
        /* Cdata             */ {D, D, D, D, D, D, D, D, D, D, D, D, D, D},
        /* Id                */ {D, D, D, D, D, D, D, D, D, D, IdRef, D, D, D},
        /* IdRef             */ {D, D, D, D, D, D, D, D, D, D, D, IdRefs, D, D},
        /* IdRefs            */ {D, D, D, D, D, D, D, D, D, D, D, D, D, D},
        /* Entit             */ {Err, Err, Err, Err, Err, Err, Entities, Err, Err, Err, Err, Err, Entity, Err},
        /* Entity            */ {D, D, D, D, D, D, D, D, D, D, D, D, D, D},
        /* Entities          */ {D, D, D, D, D, D, D, D, D, D, D, D, D, D},
        /* N                 */ {Err, Err, Err, Err, Err, Err, Err, Nmtoken, Err, Notation, Err, Err, Err, Err},
        /* Nmtoken           */ {D, D, D, D, D, D, D, D, D, D, D, Nmtokens, D, D},
        /* Nmtokens          */ {D, D, D, D, D, D, D, D, D, D, D, D, D, D},
        /* Notation          */ {NotationSpace, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err},
        /* NotationSpace     */ {Err, NotationOpen, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err},
        /* NotationOpen      */
        {NotationName, NotationName, NotationName, NotationName, NotationName, NotationName, NotationName, NotationName,
         NotationName, NotationName, NotationName, NotationName, NotationName, NotationName},
        /* NotationName      */
        {NotationNameSpace, Err, Close, NotationOpen, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err},
        /* NotationNameSpace */ {Err, Err, Close, NotationOpen, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err},
        /* EnumOpen          */
        {Err, Err, EnumToken, Err, EnumToken, EnumToken, EnumToken, EnumToken, EnumToken, EnumToken, EnumToken,
         EnumToken, EnumToken, EnumToken},
        /* EnumToken         */
        {EnumTokenSpace, Err, Close, EnumOpen, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err},
        /* EnumTokenSpace    */ {Err, Err, Close, EnumOpen, Err, Err, Err, Err, Err, Err, Err, Err, Err, Err},
    };
    int state;
    if (resuming()) {
        state = popFrame();
        bool inner;
        if (!resumeInner(&inner))
            return recordSuspension(FnAttType, state);
    } else {
        state = Start;
    }
    for (;;) {
        // Close has already consumed its ')' and needs no further character. Keywords reach Done
        // only by seeing the next one, so with input ending after ID the parser suspends, as REF
        // might still follow.
        if (state == Close || state == Done)
            return true;
        if (atEnd())
            return suspendAtEnd(FnAttType, state);
        int input;
        switch (cur) {
        case u' ':
        case u'\t':
        case u'\n':
        case u'\r':
            input = InSpace;
            break;
        case u'(':
            input = InLParen;
            break;
        case u')':
            input = InRParen;
            break;
        case u'|':
            input = InBar;
            break;
        case u'C':
            input = InC;
            break;
        case u'E':
            input = InE;
            break;
        case u'I':
            input = InI;
            break;
        case u'M':
            input = InM;
            break;
        case u'N':
            input = InN;
            break;
        case u'O':
            input = InO;
            break;
        case u'R':
            input = InR;
            break;
        case u'S':
            input = InS;
            break;
        case u'Y':
            input = InY;
            break;
        case u'%':
            // A reference inside a declaration of external text counts as
            // whitespace; skipWhitespace reads its text.
            input = peInMarkup ? InSpace : InOther;
            break;
        default:
            input = InOther;
            break;
        }
        // Every type but CDATA is tokenised, and only CDATA starts with 'C'.
        if (state == Start)
            attlistTokenised = input != InC;
        state = table[state][input];
        bool ok = true;
        const char16_t *literal = nullptr;
        switch (state) {
        case Err:
            return reportError("letter is expected");
        case Cdata:
            literal = u"CDATA";
            break;
        case Id:
            literal = u"ID";
            break;
        case IdRef:
            literal = u"REF";
            break;
        // The common part of ENTITY and ENTITIES. The next character decides: 'Y' completes the
        // first, while 'I' goes on to match IES.
        case Entit:
            literal = u"ENTIT";
            break;
        case Entities:
            literal = u"IES";
            break;
        case Nmtoken:
            literal = u"MTOKEN";
            break;
        case Notation:
            literal = u"OTATION";
            break;
        case IdRefs:
        case Entity:
        // A single 'N' is consumed because NMTOKEN and NOTATION part at the second letter, so
        // their literals below start with 'M' and 'O'.
        case N:
        case Nmtokens:
        case Close:
            advance();
            break;
        case NotationSpace:
        case NotationNameSpace:
        case EnumTokenSpace:
            ok = skipWhitespace();
            break;
        // Entered for '(' and again for each '|', so every separator must be followed by another
        // name or token, with optional whitespace before it.
        case NotationOpen:
        case EnumOpen:
            advance();
            ok = skipWhitespace();
            break;
        case NotationName:
            nameIntoReference = false;
            ok = parseName();
            break;
        case EnumToken:
            ok = parseNmtoken();
            break;
        // Done arrives here and deliberately consumes nothing, leaving the character after the
        // keyword to parseAttlistDecl.
        default:
            break;
        }
        // States that consumed their own text leave literal null, so ok keeps the result of their
        // helper.
        if (literal) {
            setLiteral(literal);
            ok = matchLiteral();
        }
        if (!ok)
            return recordSuspension(FnAttType, state);
    }
}
