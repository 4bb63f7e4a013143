#!/usr/bin/python3
"""Writes sample toolpath record files (NAME.KVO2) for the post engine.

    make_toolpaths.py [FOLDER]           the samples MILL3X_PLATE (the demo part of scripts/run),
                                         MILL3X_DEMO, MILL3X_INCH, BLOCKS, MILL5X_SWEEP, MILL4X_FACES,
                                         MILL5X_FACES and MILL5X_LINKS (edge cases for the tests)
    make_toolpaths.py --scale N FILE     one file of about N records, for load timings
    make_toolpaths.py --scale5 N FILE    the same with 5-axis motions

Records follow the block table: "/code/qualifier," then one field per record field of the block
code, each ended by ",". Text fields start with a double quote and end with "," and a line end;
numeric fields break the line after every fifth, as the record-form post writes them.
"""

import math
import os
import sys

# Record fields of each block code; "[point]", "[direction]" and "[code]" mark the fields after
# them, "[" and "]" bracket a group.
FIELDS = {
    0: "BLOCK_NUM AXIS_NUM",
    1: "BLOCK_NUM [ X_START Y_START Z_START I_START J_START K_START ] ANGLE_INCR AXIS_NUM BET_LAYERS "
       "BY_SCALLOP CHECK_OFST CHECK_TOL CONT_OFST CONT_TOL DEL_Z_UP DOWN_STEP END_ANGLE LEAD_ANGLE "
       "MILL_ANGLE MIN_CLRLN MOVMNT_NUM NUM_CONT NUM_CSRF NUM_LAYERS NUM_P2SRF NUM_PASS NUM_PSRF "
       "ORBIT_OFS OSIDE_STEP PART_OFST PART_TOL [ PRC_UCSN1 PRC_UCSN2 PRC_UCSN3 PRC_UCSN4 PRC_UCSN5 "
       "PRC_UCSN6 PRC_UCSN7 PRC_UCSN8 PRC_UCSN9 PRC_UCSN10 PRC_UCSN11 PRC_UCSN12 PRC_UCSN13 PROC_CMNT "
       "PROC_CMNT1 PROC_CMNT2 PROC_CMNT3 EL_PRNAME1 EL_PRNAME2 EL_PRNAME3 EL_PRNAME4 EL_PRNAME5 "
       "EL_PRNAME6 EL_PRNAME7 ] PROC_NAME PROC_NUM PROC_UID PRC_INACTV PRC_REFID USE_CLEAR CLEAR_PLN "
       "MCH_MODE PROC_SCLP PROC_TRJ PUP_BOOL1 PUP_BOOL2 PUP_BOOL3 PUP_BOOL4 PUP_BOOL5 PUP_BOOL6 "
       "PUP_INT1 PUP_INT2 PUP_INT3 PUP_INT4 PUP_INT5 PUP_INT6 PUP_COMBO1 PUP_COMBO2 PUP_COMBO3 "
       "PUP_COMBO4 PUP_COMBO5 PUP_COMBO6 PUP_FLOAT1 PUP_FLOAT2 PUP_FLOAT3 PUP_FLOAT4 PUP_FLOAT5 "
       "PUP_FLOAT6 PUP_UDFLT1 PUP_UDFLT2 PUP_UDFLT3 PUP_UDFLT4 PUP_UDFLT5 PUP_UDFLT6 RGH_FIN SIDE_STEP "
       "START_ANGL STK_WIDTH TILT_ANGLE TRANSF_NUM UNIBI_DIR WITH_STOCK Z_DOWN Z_UP",
    2: "BLOCK_NUM",
    3: "BLOCK_NUM [ X_REF Y_REF Z_REF I_REF J_REF K_REF IX_REF JX_REF KX_REF X_HOME Y_HOME Z_HOME "
       "X_MACH Y_MACH Z_MACH ] REF_NAME DATE_SDD DATE_SMM DATE_SYY TIME_SHH TIME_SMM TIME_SSS MACSYS_NAM "
       "NUM_ORIGS [ PART_NAME PART_NAM2 PART_NAM3 PART_NAM4 PART_NAM5 PART_NAM6 PART_NAM7 PART_NAM8 "
       "PART_NAM9 PART_NAM10 PART_NAM11 PART_NAM12 PART_NAM13 PART_PATH PART_PATH2 PART_PATH3 "
       "PART_PATH4 PART_PATH5 PART_PATH6 PART_PATH7 PART_PATH8 PART_PATH9 PART_PAT10 PART_PAT11 "
       "PART_PAT12 PART_PAT13 ] PFM_UNITS USER_NAME NODE_ID",
    5: "BLOCK_NUM [ TP_CMNT TP_CMNT2 TP_CMNT3 TP_CMNT4 ] TP_NAME [ TP_NAM1 TP_NAM2 TP_NAM3 TP_NAM4 "
       "TP_NAM5 TP_NAM6 TP_NAM7 TP_NAM8 TP_NAM9 TP_NAM10 TP_NAM11 TP_NAM12 TP_NAM13 ] TP_TYPE TP1_TYPE "
       "TPX_ORIG TPY_ORIG TPZ_ORIG TPI_ORIG TPJ_ORIG TPK_ORIG TPIX_ORIG TPJX_ORIG TPKX_ORIG TP_UCSNUM "
       "[ TP_UCSN1 TP_UCSN2 TP_UCSN3 TP_UCSN4 TP_UCSN5 TP_UCSN6 TP_UCSN7 TP_UCSN8 TP_UCSN9 TP_UCSN10 "
       "TP_UCSN11 TP_UCSN12 TP_UCSN13 ]",
    6: "BLOCK_NUM ARC_ANG ARC_PLN [point] X_CENTER Y_CENTER Z_CENTER [point] X_CURPOS Y_CURPOS Z_CURPOS",
    9: "BLOCK_NUM MCH_COOL",
    10: "BLOCK_NUM CUTCOM_ON",
    12: "BLOCK_NUM CYC_CLEAR CYC_CODE CYC_DEPTH CYC_DWELL CYC_DZINIT CYC_PECK CYC_REDUC CYC_RETR "
        "CYC_TIMES [point] X_CURPOS Y_CURPOS Z_CURPOS [direction] I_CURPOS J_CURPOS K_CURPOS CYC_XSHFT "
        "CYC_YSHFT CYCLE_SUB TRD_NOMD TRD_PITCH TRD_STEP TRD_APRFED TRD_CLIMB TRD_STRANG",
    20: "BLOCK_NUM",
    21: "BLOCK_NUM",
    22: "BLOCK_NUM",
    24: "BLOCK_NUM",
    25: "BLOCK_NUM MCH_FEED",
    26: "BLOCK_NUM INS_STR",
    27: "BLOCK_NUM INS_STR",
    28: "BLOCK_NUM [code] LIN_MOV COMP_3X [point] X_CURPOS Y_CURPOS Z_CURPOS [direction] I_CURPOS "
        "J_CURPOS K_CURPOS [direction] SRF_NORX SRF_NORY SRF_NORZ",
    38: "BLOCK_NUM MESS_STR",
    39: "BLOCK_NUM CURR_ORIG [ X_ORIGIN Y_ORIGIN Z_ORIGIN I_ORIGIN J_ORIGIN K_ORIGIN IX_ORIG JX_ORIG "
        "KX_ORIG ]",
    41: "BLOCK_NUM [code] SPIN_DIR SPIN_SPEED",
    43: "BLOCK_NUM LAYER_Z NUM_LAYERS SUB_NUMBER",
    44: "BLOCK_NUM",
    45: "BLOCK_NUM CLEAR_LENG CON_ANG TOOL_NAME TOOL_NUM CUT_LENGTH DIA_COMP DIAMETER_ E_LENGTH "
        "FIXT_COMP GAUGE_LEN HOLD_BOT01 HOLD_BOT02 HOLD_BOT03 HOLD_BOT04 HOLD_BOT05 HOLD_BOT06 "
        "HOLD_BOT07 HOLD_BOT08 HOLD_BOT09 HOLD_BOT10 HOLD_CON01 HOLD_CON02 HOLD_CON03 HOLD_CON04 "
        "HOLD_CON05 HOLD_CON06 HOLD_CON07 HOLD_CON08 HOLD_CON09 HOLD_CON10 HOLD_NUM HOLD_TOP01 "
        "HOLD_TOP02 HOLD_TOP03 HOLD_TOP04 HOLD_TOP05 HOLD_TOP06 HOLD_TOP07 HOLD_TOP08 HOLD_TOP09 "
        "HOLD_TOP10 HOLD_TOT01 HOLD_TOT02 HOLD_TOT03 HOLD_TOT04 HOLD_TOT05 HOLD_TOT06 HOLD_TOT07 "
        "HOLD_TOT08 HOLD_TOT09 HOLD_TOT10 HOLDER_DIA LENG_COMP SHANK_BOT SHANK_CON SHANK_TOP SHANK_TOT "
        "SPNDL_BOT SPNDL_CON SPNDL_TOP SPNDL_TOT TEETH_NUM TOOL_ANGLE TOOL_CMNT TOOL_MAT TOOL_RAD "
        "E_TOL_TYPE",
    68: "BLOCK_NUM TRANS_TYPE X_TRANS Y_TRANS Z_TRANS I_TRANS J_TRANS K_TRANS IX_TRANS JX_TRANS "
        "KX_TRANS X_DELTA X_CNT Y_DELTA Y_CNT",
    69: "BLOCK_NUM ORIGIN_PRC",
}

# Every row of the block table as (code, qualifier index); a record may name any qualifier of its
# block code.
ROWS = [(0, 0), (1, 0), (2, 0), (3, 0), (3, 1), (5, 0), (6, 0), (6, 1), (6, 2), (9, 0), (10, 0),
        (10, 1), (12, 0), (12, 1), (12, 2), (12, 3), (12, 4), (12, 5), (12, 6), (19, 0), (20, 0),
        (21, 0), (22, 0), (22, 1), (24, 0), (25, 0), (26, 0), (27, 0), (28, 0), (28, 1), (28, 2),
        (28, 3), (28, 4), (28, 5), (28, 6), (28, 7), (28, 8), (28, 9), (38, 0), (39, 0), (40, 0),
        (41, 0), (42, 0), (43, 0), (44, 0), (45, 0), (45, 1), (45, 2), (45, 3), (45, 4), (50, 0),
        (50, 1), (50, 2), (53, 0), (53, 1), (55, 0), (55, 1), (55, 2), (58, 0), (59, 0), (60, 0),
        (61, 0), (62, 0), (63, 0), (64, 0), (65, 0), (66, 0), (67, 0), (68, 0), (69, 0), (70, 0)]

# Record fields that hold texts (format type CHARACTER).
TEXT = set(
    "CIRC_MOV TOOL_NAME CUTCOM_OFF CUTCOM_ON CYC_CODE CYC_RETR INS_STR LIN_MOV MACSYS_NAM MCH_COOL "
    "MESS_STR NODE_ID PFM_UNITS PROC_NAME SPIN_DIR TIME_SHH TIME_SMM TIME_SSS TOOL_CMNT TOOL_MAT "
    "TP_NAME TP_TYPE TP1_TYPE USER_NAME REF_NAME".split()
    + ["EL_PRNAME%d" % i for i in range(1, 8)] + ["PRC_UCSN%d" % i for i in range(1, 14)]
    + ["PROC_CMNT", "PROC_CMNT1", "PROC_CMNT2", "PROC_CMNT3", "TP_CMNT", "TP_CMNT2", "TP_CMNT3", "TP_CMNT4"]
    + ["TP_NAM%d" % i for i in range(1, 14)] + ["TP_UCSN%d" % i for i in range(1, 14)]
    + ["PART_NAME"] + ["PART_NAM%d" % i for i in range(2, 14)] + ["PART_PATH"]
    + ["PART_PATH%d" % i for i in range(2, 10)] + ["PART_PAT%d" % i for i in range(10, 14)])

MARKERS = {"[point]", "[direction]", "[code]", "[", "]"}


def number(value):
    if isinstance(value, int):
        return str(value)
    text = "%.4f" % value
    return text.rstrip("0") if "." in text else text


class Writer:
    def __init__(self, version_note="sample toolpath"):
        self.parts = ["027 " + version_note + "\n"]
        self.block = 0

    def record(self, code, qualifier=0, values=None, long_line=False, caret=False):
        """One record; long_line keeps the numeric fields on one line, caret ends its lines with
        "^" and a remark after it."""
        values = values or {}
        self.block += 1
        values.setdefault("BLOCK_NUM", self.block)
        text = "/%d/%d," % (code, qualifier)
        counter = 0
        for name in FIELDS[code].split():
            if name in MARKERS:
                continue
            value = values.get(name)
            if name in TEXT:
                text += ('"' + value if value is not None else "") + ",\n"
                counter = 5
            else:
                text += (number(value) if value is not None else "") + ","
                if counter % 5 == 4 and not long_line:
                    text += "\n"
                counter += 1
        if not text.endswith("\n"):
            text += "\n"
        if caret:
            text = text.replace("\n", "^ continued\n")
        self.parts.append(text)

    def save(self, path):
        with open(path, "w", newline="\n") as out:
            out.write("".join(self.parts))


def tape(w, units="MM"):
    frame = {"X_REF": 0.0, "Y_REF": 0.0, "Z_REF": 0.0, "I_REF": 0.0, "J_REF": 0.0, "K_REF": 1.0,
             "IX_REF": 1.0, "JX_REF": 0.0, "KX_REF": 0.0, "X_HOME": 0.0, "Y_HOME": 0.0, "Z_HOME": 150.0,
             "X_MACH": 0.0, "Y_MACH": 0.0, "Z_MACH": 0.0}
    frame.update({"REF_NAME": "MACSYS", "DATE_SDD": 12, "DATE_SMM": 3, "DATE_SYY": 2024, "TIME_SHH": "09",
                  "TIME_SMM": "30", "TIME_SSS": "00", "MACSYS_NAM": "MACSYS", "NUM_ORIGS": 1,
                  "PART_NAME": "bracket, left side", "PART_PATH": "C:\\parts\\brackets\\",
                  "PFM_UNITS": units, "USER_NAME": "demo", "NODE_ID": "node-1"})
    w.record(3, 0, frame)


def toolpath(w, name):
    w.record(5, 0, {"TP_NAME": name, "TP_NAM1": name, "TP_TYPE": "MILL", "TP1_TYPE": "3X", "TPX_ORIG": 0.0,
                    "TPY_ORIG": 0.0, "TPZ_ORIG": 0.0, "TPI_ORIG": 0.0, "TPJ_ORIG": 0.0, "TPK_ORIG": 1.0,
                    "TPIX_ORIG": 1.0, "TPJX_ORIG": 0.0, "TPKX_ORIG": 0.0, "TP_UCSNUM": 1, "TP_UCSN1": "MACSYS"})


def procedure(w, uid, name, inactive=0, refid=None, axes=3):
    w.record(1, 0, {"X_START": 0.0, "Y_START": 0.0, "Z_START": 50.0, "I_START": 0.0, "J_START": 0.0,
                    "K_START": 1.0, "AXIS_NUM": axes, "PRC_UCSN1": "MACSYS", "PROC_CMNT": "sample, " + name,
                    "EL_PRNAME1": name, "PROC_NAME": name, "PROC_NUM": uid % 100, "PROC_UID": uid,
                    "PRC_INACTV": inactive, "PRC_REFID": refid if refid is not None else uid, "USE_CLEAR": 1,
                    "CLEAR_PLN": 50.0, "Z_UP": 5.0, "Z_DOWN": 0.0})


def origin(w):
    w.record(39, 0, {"CURR_ORIG": 1, "X_ORIGIN": 0.0, "Y_ORIGIN": 0.0, "Z_ORIGIN": 0.0, "I_ORIGIN": 0.0,
                     "J_ORIGIN": 0.0, "K_ORIGIN": 1.0, "IX_ORIG": 1.0, "JX_ORIG": 0.0, "KX_ORIG": 0.0})


def tool(w, number_, name, diameter, clear_length=40.0):
    values = {"TOOL_NAME": name, "TOOL_NUM": number_, "DIAMETER_": diameter, "TOOL_RAD": diameter / 2,
              "CUT_LENGTH": 30.0, "HOLD_NUM": 1, "TEETH_NUM": 4, "TOOL_MAT": "HSS", "TOOL_CMNT": "",
              "DIA_COMP": number_, "LENG_COMP": number_, "CLEAR_LENG": clear_length, "E_TOL_TYPE": 0}
    for i in range(1, 11):
        values["HOLD_BOT%02d" % i] = 10.1234 * i
        values["HOLD_TOP%02d" % i] = 12.5678 * i
    # All numeric fields on one line: longer than a 199-character piece.
    w.record(45, 0, values, long_line=True)


def line(w, x, y, z, code="2", qualifier=0, caret=False):
    w.record(28, qualifier, {"LIN_MOV": code, "COMP_3X": 0, "X_CURPOS": x, "Y_CURPOS": y, "Z_CURPOS": z,
                             "I_CURPOS": 0, "J_CURPOS": 0, "K_CURPOS": 0}, caret=caret)


def square(w, size, z, caret=False):
    line(w, 0.0, 0.0, 5.0, "1", 3)
    line(w, 0.0, 0.0, z, caret=caret)
    for x, y in ((size, 0.0), (size, size), (0.0, size), (0.0, 0.0)):
        line(w, x, y, z)
    line(w, 0.0, 0.0, 5.0, "1", 3)


def part_procedure(w, uid, kind, name, comment):
    """A procedure as a CAM system writes it: PROC_NAME is the kind of procedure, EL_PRNAME1 the
    name the user gave it."""
    w.record(1, 0, {"X_START": 0.0, "Y_START": 0.0, "Z_START": 50.0, "I_START": 0.0, "J_START": 0.0,
                    "K_START": 1.0, "AXIS_NUM": 3, "PRC_UCSN1": "MACSYS", "PROC_CMNT": comment,
                    "EL_PRNAME1": name, "PROC_NAME": kind, "PROC_NUM": uid % 100, "PROC_UID": uid,
                    "PRC_INACTV": 0, "PRC_REFID": uid, "USE_CLEAR": 1, "CLEAR_PLN": 25.0, "Z_UP": 5.0,
                    "Z_DOWN": 0.0, "PART_TOL": 0.01})


def arc(w, degrees, centre, end):
    """A circular motion in the XY plane; a positive angle turns counterclockwise."""
    w.record(6, 0, {"ARC_ANG": degrees, "ARC_PLN": 1, "X_CENTER": centre[0], "Y_CENTER": centre[1],
                    "Z_CENTER": end[2], "X_CURPOS": end[0], "Y_CURPOS": end[1], "Z_CURPOS": end[2]})


def plate(path):
    """A small part: a plate 100 x 60 x 15 mm with its top at Z0. The top is faced, a pocket 40 x 24
    with corners of radius 8 is cleared 5 mm deep in two levels and finished along its contour, and
    four holes of 6.8 mm are drilled through at the corners."""
    w = Writer("toolpath file of the sample plate")
    tape(w)
    w.parts[-1] = w.parts[-1].replace('"bracket, left side', '"plate 100 x 60').replace(
        '"C:\\parts\\brackets\\', '"C:\\parts\\plates\\')
    w.record(0, 0, {"AXIS_NUM": 3})
    toolpath(w, "Plate")

    # Face: a 50 mm face mill in three passes along X, 25 mm apart, starting and ending off the part.
    part_procedure(w, 101, "SURMIL", "Face top", "face the top to Z0")
    origin(w)
    w.record(41, 0, {"SPIN_DIR": "1", "SPIN_SPEED": 1200})
    w.record(9, 0, {"MCH_COOL": "2"})
    tool(w, 1, "Face mill 50 mm", 50.0)
    w.record(25, 0, {"MCH_FEED": 600.0})
    line(w, -30.0, 5.0, 5.0, "1", 3)
    line(w, -30.0, 5.0, 0.0)
    x = -30.0
    for n, y in enumerate((5.0, 30.0, 55.0)):
        if n:
            line(w, x, y, 0.0)
        x = 130.0 if x < 0 else -30.0
        line(w, x, y, 0.0)
    line(w, x, 55.0, 5.0, "1", 3)
    w.record(20)

    # Pocket: a 10 mm end mill plunges at the centre, clears an inner loop, then runs the finished
    # contour (the tool centre 5 mm inside the pocket wall) counterclockwise, at Z-2.5 and Z-5.
    part_procedure(w, 102, "POCKET", "Pocket 40 x 24", "pocket with its contour, 5 mm deep")
    w.record(41, 0, {"SPIN_DIR": "1", "SPIN_SPEED": 4500})
    tool(w, 2, "End mill 10 mm", 10.0)
    w.record(25, 0, {"MCH_FEED": 250.0})
    line(w, 50.0, 30.0, 5.0, "1", 3)
    for z in (-2.5, -5.0):
        w.record(25, 0, {"MCH_FEED": 250.0})
        line(w, 50.0, 30.0, z)
        w.record(25, 0, {"MCH_FEED": 900.0})
        for x, y in ((57.0, 30.0), (57.0, 32.0), (43.0, 32.0), (43.0, 28.0), (57.0, 28.0), (57.0, 30.0),
                     (50.0, 30.0), (50.0, 23.0)):
            line(w, x, y, z)
        line(w, 62.0, 23.0, z)
        arc(w, 90.0, (62.0, 26.0), (65.0, 26.0, z))
        line(w, 65.0, 34.0, z)
        arc(w, 90.0, (62.0, 34.0), (62.0, 37.0, z))
        line(w, 38.0, 37.0, z)
        arc(w, 90.0, (38.0, 34.0), (35.0, 34.0, z))
        line(w, 35.0, 26.0, z)
        arc(w, 90.0, (38.0, 26.0), (38.0, 23.0, z))
        line(w, 50.0, 23.0, z)
        line(w, 50.0, 30.0, z)
    line(w, 50.0, 30.0, 5.0, "1", 3)
    w.record(20)

    # Holes: a 6.8 mm drill, 17 mm deep from the top (through the plate and its tip), 2 mm above it
    # to start.
    part_procedure(w, 103, "DRILL", "Holes 6.8 mm", "four holes through")
    w.record(41, 0, {"SPIN_DIR": "1", "SPIN_SPEED": 2800})
    tool(w, 3, "Drill 6.8 mm", 6.8)
    w.record(25, 0, {"MCH_FEED": 180.0})
    for x, y in ((10.0, 10.0), (90.0, 10.0), (90.0, 50.0), (10.0, 50.0)):
        w.record(12, 0, {"CYC_CLEAR": 2.0, "CYC_CODE": "1", "CYC_DEPTH": 17.0, "CYC_DWELL": 0.0,
                         "CYC_DZINIT": 5.0, "CYC_RETR": "2", "CYC_TIMES": 1, "X_CURPOS": x, "Y_CURPOS": y,
                         "Z_CURPOS": 0.0, "I_CURPOS": 0, "J_CURPOS": 0, "K_CURPOS": 0})
    w.record(12, 1)
    w.record(20)
    w.record(24)
    w.record(22)
    w.save(path)


def demo(path):
    w = Writer("toolpath file of the 3-axis sample")
    tape(w)
    w.record(0, 0, {"AXIS_NUM": 3})
    toolpath(w, "Roughing")

    procedure(w, 101, "Face, outer")
    origin(w)
    w.record(25, 0, {"MCH_FEED": 800.0})
    w.record(41, 0, {"SPIN_DIR": "1", "SPIN_SPEED": 3000})
    w.record(9, 0, {"MCH_COOL": "2"})
    tool(w, 1, "Flat, 10 mm", 10.0)
    w.record(10, 0, {"CUTCOM_ON": "2"})
    square(w, 40.0, -1.0, caret=True)
    # A quarter circle from where the square left the tool, (0, 0, 5).
    w.record(6, 0, {"ARC_ANG": 90.0, "ARC_PLN": 1, "X_CENTER": 20.0, "Y_CENTER": 0.0, "Z_CENTER": 5.0,
                    "X_CURPOS": 20.0, "Y_CURPOS": -20.0, "Z_CURPOS": 5.0})
    w.record(10, 1, {"CUTCOM_ON": "1"})
    w.record(38, 0, {"MESS_STR": "check the clamps, then go on"}, caret=True)
    w.record(20)

    # Three tool changes before the first motion: the procedure is split into three parts.
    procedure(w, 102, "Pockets")
    w.record(25, 0, {"MCH_FEED": 600.0})
    tool(w, 2, "Ball, 6 mm", 6.0)
    w.record(25, 0, {"MCH_FEED": 400.0})
    w.record(41, 0, {"SPIN_DIR": "1", "SPIN_SPEED": 5000})
    tool(w, 3, "Ball, 4 mm", 4.0)
    w.record(9, 0, {"MCH_COOL": "3"})
    tool(w, 4, "Chamfer", 8.0)
    square(w, 20.0, -3.0)
    w.record(20)

    # Inactive: filed, never run.
    procedure(w, 103, "Spare", inactive=1)
    line(w, 0.0, 0.0, 5.0, "1", 3)
    w.record(20)

    # A tool change after the first motion starts a part of its own.
    procedure(w, 104, "Rest")
    line(w, 5.0, 5.0, 5.0, "1", 3)
    tool(w, 2, "Ball, 6 mm", 6.0)
    square(w, 10.0, -2.0)
    w.record(20)

    # A subroutine called for three layers.
    procedure(w, 105, "Layers")
    w.record(2)
    square(w, 15.0, -1.0)
    w.record(44)
    w.record(21)
    for layer in (1, 2, 3):
        w.record(43, 0, {"LAYER_Z": -1.0 * layer, "NUM_LAYERS": 3, "SUB_NUMBER": 1})
    w.record(26, 0, {"INS_STR": "(layers done, 3 of 3)"})
    w.record(20)
    w.record(24)

    toolpath(w, "Drilling")
    procedure(w, 201, "Holes", refid=7)
    w.record(25, 0, {"MCH_FEED": 150.0})
    tool(w, 5, "Drill 5", 5.0)
    for x in (10.0, 20.0, 30.0):
        w.record(12, 0, {"CYC_CLEAR": 2.0, "CYC_CODE": "1", "CYC_DEPTH": 12.0, "CYC_DWELL": 0.0,
                         "CYC_DZINIT": 10.0, "CYC_RETR": "1", "CYC_TIMES": 1, "X_CURPOS": x, "Y_CURPOS": 10.0,
                         "Z_CURPOS": 0.0, "I_CURPOS": 0, "J_CURPOS": 0, "K_CURPOS": 0})
    w.record(12, 1)
    w.record(20)

    # The holes repeated in a 2 x 3 array, X first.
    procedure(w, 202, "Hole array", refid=8)
    w.record(68, 0, {"TRANS_TYPE": 1, "X_TRANS": 0.0, "Y_TRANS": 0.0, "Z_TRANS": 0.0, "I_TRANS": 0.0,
                     "J_TRANS": 0.0, "K_TRANS": 1.0, "IX_TRANS": 1.0, "JX_TRANS": 0.0, "KX_TRANS": 0.0,
                     "X_DELTA": 50.0, "X_CNT": 2, "Y_DELTA": 40.0, "Y_CNT": 3})
    w.record(69, 0, {"ORIGIN_PRC": 7})
    w.record(20)
    w.record(24)
    w.record(22)
    w.save(path)


def inch(path):
    w = Writer("inch units")
    tape(w, units="INCH")
    toolpath(w, "Inch job")
    procedure(w, 301, "Profile")
    w.record(25, 0, {"MCH_FEED": 20.0})
    tool(w, 1, "Flat, 1/4 inch", 0.25)
    square(w, 2.0, -0.1)
    w.record(20)
    w.record(24)
    w.record(22)
    w.save(path)


def blocks(path):
    """One record for every row of the block table whose block code has record fields."""
    w = Writer("every block code and qualifier")
    tape(w)
    toolpath(w, "Blocks")
    procedure(w, 401, "Source", refid=1)
    skipped = {1, 2, 3, 5, 20, 21, 22, 24, 68, 69}
    for code, qualifier in ROWS:
        if code in FIELDS and code not in skipped:
            w.record(code, qualifier, {"LIN_MOV": "2", "SPIN_DIR": "1", "MCH_COOL": "1", "CUTCOM_ON": "2"})
    w.record(3, 1)
    w.record(2)
    w.record(21)
    w.record(20)
    procedure(w, 402, "Copy", refid=2)
    w.record(68, 0, {"TRANS_TYPE": 0, "K_TRANS": 1.0, "IX_TRANS": 1.0})
    w.record(69, 0, {"ORIGIN_PRC": 1})
    w.record(20)
    w.record(24)
    w.record(22, 0)
    w.record(22, 1)
    w.save(path)


def scale(count, path):
    """About count records: one toolpath of procedures of 10,000 motions each."""
    w = Writer("scale")
    tape(w)
    toolpath(w, "Scale")
    motion = '/28/0,%d,"2,\n0,%d.,%d.,-1.,0,\n0,0,,,,\n'
    with open(path, "w", newline="\n") as out:
        for p in range(max(1, -(-(count - 4) // 10003))):
            procedure(w, 1000 + p, "Scale %d" % p)
            w.record(25, 0, {"MCH_FEED": 1000.0})
            w.parts.extend(motion % (w.block + 1 + i, i % 100, i // 100) for i in range(10000))
            w.block += 10000
            w.record(20)
            out.write("".join(w.parts))
            w.parts = []
        w.record(24)
        w.record(22)
        out.write("".join(w.parts))


def motion5(w, x, y, z, d, code="2", qualifier=0):
    """A LINEAR MOTION with a tool axis."""
    w.record(28, qualifier, {"LIN_MOV": code, "COMP_3X": 0, "X_CURPOS": x, "Y_CURPOS": y, "Z_CURPOS": z,
                             "I_CURPOS": d[0], "J_CURPOS": d[1], "K_CURPOS": d[2]})


def tilted(about, degrees):
    """The tool axis (0, 0, 1) turned about X or Y."""
    t = math.radians(degrees)
    if about == "X":
        return (0.0, -math.sin(t), math.cos(t))
    return (math.sin(t), 0.0, math.cos(t))


def cone(tilt, azimuth):
    t, a = math.radians(tilt), math.radians(azimuth)
    return (math.sin(t) * math.cos(a), math.sin(t) * math.sin(a), math.cos(t))


def five_axis_procedure(w, uid, name, points, feed=500.0, retract=10.0):
    """A 5-axis procedure: a rapid approach along the first tool axis, feed motions through the
    points (position, tool axis) and a rapid retract along the last axis."""
    procedure(w, uid, name, axes=5)
    w.record(25, 0, {"MCH_FEED": feed})
    (p0, d0), (p1, d1) = points[0], points[-1]
    motion5(w, *[p0[k] + retract * d0[k] for k in range(3)], d0, "1", 3)
    for p, d in points:
        motion5(w, p[0], p[1], p[2], d)
    motion5(w, *[p1[k] + retract * d1[k] for k in range(3)], d1, "1", 3)
    w.record(20)


def sweep(path):
    """Tool-axis sweeps through the rotary limits: a tilt through the pole, a cone turned twice
    round, a tilt about X across the pole and back, and a short sweep at the reach of the axes."""
    w = Writer("5-axis sweeps")
    tape(w)
    w.record(0, 0, {"AXIS_NUM": 5})
    toolpath(w, "Sweeps")
    procedure(w, 501, "Start", axes=5)
    origin(w)
    w.record(41, 0, {"SPIN_DIR": "1", "SPIN_SPEED": 8000})
    tool(w, 1, "Ball, 6 mm", 6.0, clear_length=8.0)
    w.record(20)
    five_axis_procedure(w, 502, "Tilt sweep",
                        [((-12.0 + 24.0 * i / 24, 0.0, -12.0), tilted("Y", -60.0 + 5.0 * i)) for i in range(25)])
    five_axis_procedure(w, 503, "Cone",
                        [((12.0 * math.cos(math.radians(a)), 12.0 * math.sin(math.radians(a)), -12.0),
                          cone(30.0, a)) for a in range(0, 721, 15)])
    five_axis_procedure(w, 504, "Flip",
                        [((0.0, -12.0 + 24.0 * i / 16, -12.0), tilted("X", 80.0 - 10.0 * i)) for i in range(17)]
                        + [((0.0, 12.0 - 24.0 * i / 16, -10.0), tilted("X", -80.0 + 10.0 * i)) for i in range(1, 17)])
    five_axis_procedure(w, 505, "Reach",
                        [((8.0, -9.0 + 3.0 * i, -12.0), cone(85.0 + 5.0 * (i % 2), 90.0 + 30.0 * i)) for i in range(7)])
    w.record(24)
    w.record(22)
    w.save(path)


def index4(path):
    """3+2 machining on a 4-axis indexing table: squares at orientations about X, one of them
    between two index positions."""
    w = Writer("4-axis indexing")
    tape(w)
    w.record(0, 0, {"AXIS_NUM": 4})
    toolpath(w, "Index")
    first = True
    for n, angle in enumerate((0.0, 30.0, 90.0, 137.0, 270.0)):
        d = tilted("X", angle)
        y_axis = (0.0, math.cos(math.radians(angle)), math.sin(math.radians(angle)))
        points = []
        for u, v in ((0.0, 0.0), (20.0, 0.0), (20.0, 20.0), (0.0, 20.0), (0.0, 0.0)):
            points.append(((u, v * y_axis[1], v * y_axis[2]), d))
        procedure(w, 601 + n, "Face %d" % int(angle), axes=4)
        if first:
            origin(w)
            w.record(41, 0, {"SPIN_DIR": "1", "SPIN_SPEED": 4000})
            tool(w, 2, "Flat, 8 mm", 8.0, clear_length=8.0)
            first = False
        w.record(25, 0, {"MCH_FEED": 300.0})
        (p0, d0) = points[0]
        motion5(w, *[p0[k] + 30.0 * d0[k] for k in range(3)], d0, "1", 3)
        for p, dd in points:
            motion5(w, p[0], p[1], p[2], dd)
        motion5(w, *[p0[k] + 30.0 * d0[k] for k in range(3)], d0, "1", 3)
        w.record(20)
    w.record(24)
    w.record(22)
    w.save(path)


def connections(path):
    """Procedures at different orientations with tool changes between some of them: short, long
    and tool-change connections."""
    w = Writer("5-axis connections")
    tape(w)
    w.record(0, 0, {"AXIS_NUM": 5})
    toolpath(w, "Connections")
    faces = ((701, 0.0, 0.0, 1), (702, 20.0, 0.0, 1), (703, 45.0, 90.0, 1), (704, 45.0, 270.0, 2), (705, 10.0, 270.0, 2))
    for n, (uid, tilt, azimuth, tool_number) in enumerate(faces):
        d = cone(tilt, azimuth)
        points = [((x, 10.0 * n, 0.0), d) for x in (-10.0, 0.0, 10.0)]
        procedure(w, uid, "Face %d" % n, axes=5)
        if n == 0:
            origin(w)
        if n == 0 or faces[n - 1][3] != tool_number:
            w.record(41, 0, {"SPIN_DIR": "1", "SPIN_SPEED": 6000})
            tool(w, tool_number, "Flat, %d mm" % (6 + 2 * tool_number), 6.0 + 2 * tool_number, clear_length=8.0)
        w.record(25, 0, {"MCH_FEED": 400.0})
        (p0, d0) = points[0]
        motion5(w, *[p0[k] + 10.0 * d0[k] for k in range(3)], d0, "1", 3)
        for p, dd in points:
            motion5(w, p[0], p[1], p[2], dd)
        w.record(20)
    w.record(24)
    w.record(22)
    w.save(path)


def links(path):
    """A multi-axis kernel procedure ("MW_5X") of three passes, each at its own tool axis, linked by
    rapids: two up along the pass's axis, three across with the next pass's axis and two down to
    it; three rapids approach the first pass and two leave the last."""
    w = Writer("5-axis links")
    tape(w)
    w.record(0, 0, {"AXIS_NUM": 5})
    toolpath(w, "Links")
    procedure(w, 801, "MW_5X", axes=5)
    origin(w)
    w.record(41, 0, {"SPIN_DIR": "1", "SPIN_SPEED": 7000})
    tool(w, 3, "Ball, 8 mm", 8.0, clear_length=8.0)
    w.record(25, 0, {"MCH_FEED": 600.0})
    passes = [(cone(20.0, 0.0), 0.0), (cone(25.0, 30.0), 8.0), (cone(30.0, 60.0), 16.0)]

    def at(p, d, height):
        return [p[k] + height * d[k] for k in range(3)]

    for n, (d, y) in enumerate(passes):
        points = [(x, y, -2.0) for x in (-10.0, -5.0, 0.0, 5.0, 10.0)]
        if n == 0:
            for height in (40.0, 20.0, 5.0):
                motion5(w, *at(points[0], d, height), d, "1", 3)
        else:
            for height in (20.0, 5.0):
                motion5(w, *at(points[0], d, height), d, "1", 3)
        for p in points:
            motion5(w, p[0], p[1], p[2], d)
        for height in (5.0, 20.0):
            motion5(w, *at(points[-1], d, height), d, "1", 3)
        if n + 1 < len(passes):
            nd, ny = passes[n + 1]
            start = (-10.0, ny, -2.0)
            for t in (0.0, 0.5, 1.0):
                across = [points[-1][k] + t * (start[k] - points[-1][k]) for k in range(3)]
                motion5(w, *at(across, nd, 40.0), nd, "1", 3)
    w.record(20)
    w.record(24)
    w.record(22)
    w.save(path)


def scale5(count, path):
    """About count records of 5-axis motion: procedures of 10,000 motions over a 50 mm square
    (inside the table-table sample's travel box, clearance moves included) whose tool axis runs
    round a cone."""
    w = Writer("scale, 5 axes")
    tape(w)
    toolpath(w, "Scale")
    motion = '/28/0,%d,"2,\n0,%s,%s,-1.,%s,\n%s,%s,,,,\n'
    with open(path, "w", newline="\n") as out:
        for p in range(max(1, -(-(count - 4) // 10003))):
            procedure(w, 1000 + p, "Scale %d" % p, axes=5)
            w.record(25, 0, {"MCH_FEED": 1000.0})
            for i in range(10000):
                d = cone(20.0, (i % 360) * 1.0)
                w.parts.append(motion % (w.block + 1 + i, number(0.5 * (i % 100)), number(0.5 * (i // 100)),
                                         number(d[0]), number(d[1]), number(d[2])))
            w.block += 10000
            w.record(20)
            out.write("".join(w.parts))
            w.parts = []
        w.record(24)
        w.record(22)
        out.write("".join(w.parts))


def main(argv):
    if len(argv) == 4 and argv[1] == "--scale":
        scale(int(argv[2]), argv[3])
        return 0
    if len(argv) == 4 and argv[1] == "--scale5":
        scale5(int(argv[2]), argv[3])
        return 0
    folder = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    plate(os.path.join(folder, "MILL3X_PLATE.KVO2"))
    demo(os.path.join(folder, "MILL3X_DEMO.KVO2"))
    inch(os.path.join(folder, "MILL3X_INCH.KVO2"))
    blocks(os.path.join(folder, "BLOCKS.KVO2"))
    sweep(os.path.join(folder, "MILL5X_SWEEP.KVO2"))
    index4(os.path.join(folder, "MILL4X_FACES.KVO2"))
    connections(os.path.join(folder, "MILL5X_FACES.KVO2"))
    links(os.path.join(folder, "MILL5X_LINKS.KVO2"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
