#include "spool/write_rule.h"

#include <algorithm>

bool IsEmptyRect(const SpoolRect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

bool CWriteRule::Admit(bool ahead, int32_t bKeyFrame, int32_t bChanged, SpoolRect& rect) {
    if (!bKeyFrame && (ahead || !bChanged)) {
        Keep(rect);
        return false;
    }
    Keep(rect);
    rect = m_kept;
    m_kept = {0, 0, 0, 0};
    return true;
}

void CWriteRule::Keep(const SpoolRect& rect) {
    if (IsEmptyRect(rect)) return;
    if (IsEmptyRect(m_kept)) {
        m_kept = rect;
        return;
    }
    m_kept = {std::min(m_kept.left, rect.left), std::min(m_kept.top, rect.top), std::max(m_kept.right, rect.right),
              std::max(m_kept.bottom, rect.bottom)};
}
