# The rails' effect: lit by the station's lamps, reflecting the environment, tuned under
# "Rails.".


def build(pieces):
    pass
