# The waterfall that feeds the river: the falling water "Waterfall_01", its foam, the low foam
# where it meets the river, and the rocks behind the fall that the water shows through.


def build(city):
    pass
