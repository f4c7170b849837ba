// Macroblock decisions: which prediction each macroblock uses (skip, inter 16x16, intra 16x16 or
// intra 4x4 and their modes), made on SATD costs with a QP-dependent lambda. Each function leaves
// the chosen macroblock coded in ctx.rec, with its record, levels and syntax values filled.
#pragma once
#include "macroblock.h"
#include "mvpred.h"

namespace kv {

// Lambda for SATD costs at a QP.
int LambdaFor(int qp);

// Intra decision once the cost to beat is known (-1: none); codes the winner. Returns false when
// neither intra choice beats costToBeat (nothing is coded then,
// except that rec luma and the luma levels of r may be overwritten). flat16, when given: the SATDs
// IntraGuess found for the macroblock (the neighbours unchanged since). yields, when given (P
// pictures, where inter coding is the alternative): what intra 4x4 bought on the picture's
// natural and on its synthetic macroblocks so far, which decides whether one of the kind tries it.
bool TryIntra(SliceContext& ctx, int mbx, int mby, int qp, int costToBeat, MbInfo& info, MbResidual& r, MbSyntax& syn,
              const int* flat16 = nullptr, Intra4x4Yield* yields = nullptr);

// A quick guess at what intra coding would cost: the SATD of the best of the vertical, horizontal
// and DC 16x16 predictions from the reconstructed neighbours. flat receives the three SATDs (0 for
// vertical / horizontal where unavailable), for TryIntra.
int IntraGuess(const SliceContext& ctx, int mbx, int mby, int flat[3]);

void AnalyseIntra(SliceContext& ctx, int mbx, int mby, int qp, MbInfo& info, MbResidual& r, MbSyntax& syn);
void AnalyseInter(SliceContext& ctx, int mbx, int mby, int qp, MbInfo& info, MbResidual& r, MbSyntax& syn);

// Codes a macroblock whose source did not change since the reference: P_Skip when the skip vector
// is zero, else a 16x16 partition with the zero vector and no residual. Leaves ctx.rec as it is:
// the encoder keeps it equal to the reference outside the macroblocks coded in this picture.
void CodeUnchanged(SliceContext& ctx, int mbx, int mby, int qp, MbInfo& info, MbResidual& r, MbSyntax& syn);

// Codes a macroblock whose source did not change again at a finer QP: the zero vector (its own
// reconstruction as the prediction) with the residual at qp; P_Skip when that codes nothing and
// the predicted skip vector is zero.
void CodeRefresh(SliceContext& ctx, int mbx, int mby, int qp, MbInfo& info, MbResidual& r, MbSyntax& syn);

}  // namespace kv
